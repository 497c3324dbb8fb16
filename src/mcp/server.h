// `qorin-vistel mcp`: a Model Context Protocol server on standard input and
// output for assistants that cannot see a screen.
#pragma once

namespace qv {

// Serves until standard input closes (status 0) or SIGTERM, SIGINT or
// SIGHUP arrive; either way every browser, preview and scratch directory it
// started is stopped or removed first.
[[noreturn]] void run_mcp();

}  // namespace qv
