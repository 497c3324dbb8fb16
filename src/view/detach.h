// `view --detach`: the preview goes on serving in the background while the
// command returns, so `$(qorin-vistel view m.glb --detach)` ends at once.
#pragma once

#include <sys/types.h>

#include "platform/result.h"

namespace qv {

// Forks before any thread is started. The parent gets the child's pid, to
// announce it and return; the child, in a session of its own with its
// standard streams on /dev/null (so nothing holds the caller's pipe open),
// gets 0 and serves on. The error is the system's text.
Result<pid_t> detach_into_background();

}  // namespace qv
