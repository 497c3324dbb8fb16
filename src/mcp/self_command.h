// The program's own subcommands, run as children: `info --json`, `toggle`,
// `view` and `snapshot --port` answer the tools exactly as they answer a
// shell, and their output never reaches the protocol stream.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace qv::mcp {

// The running program's path (/proc/self/exe).
std::string own_program();

Result<ProcessOutcome> run_self(const std::vector<std::string>& args);

// What a failed child said: its "ERROR: " lines without the prefix, or how it ended.
std::string failure_text(const ProcessOutcome& outcome);

}  // namespace qv::mcp
