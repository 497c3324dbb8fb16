// Starting the kept renderer: the program itself with a hidden subcommand,
// in a session of its own (no terminal's signals reach it), its standard
// streams on /dev/null, saying on a pipe once it listens.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/result.h"

namespace qv {

// The hidden subcommand (not in the command tree, so neither help nor
// completions show it).
inline constexpr std::string_view KEPT_RENDERER_COMMAND = "__kept-renderer";
// The renderer's descriptor for the readiness pipe: it writes "ready\n", or
// the reason it cannot serve, and closes it.
inline constexpr int READY_FD = 3;

// Starts the renderer and waits up to `limit` for it to listen; the error
// is why it does not (its own words when it said any).
Status start_kept_renderer(std::chrono::milliseconds limit);

}  // namespace qv
