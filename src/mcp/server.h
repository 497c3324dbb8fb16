// `qorin-vistel mcp`: a Model Context Protocol server on standard input and
// output for assistants that cannot see a screen.
#pragma once

namespace qv {

// Serves until standard input closes, then returns: the caller ends the
// process with clean_up_and_exit(0), which stops or removes every browser,
// preview and scratch directory it started. SIGTERM, SIGINT and SIGHUP run
// the same cleanups and end it at once.
void run_mcp();

}  // namespace qv
