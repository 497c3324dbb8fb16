// What must not outlive the process, however it ends: a browser's process
// group, a scratch directory. Actions are registered while the thing exists
// and run once, either by their owner or when an interrupt or termination
// signal arrives, after which the process ends by that signal.
#pragma once

#include <cstdint>
#include <functional>

namespace qv {

using CleanupId = std::uint64_t;

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every
// thread it starts afterwards) and hands them to a thread of their own that
// runs the registered actions and then ends the process by the same signal.
// Call it once, before any other thread is started. Children started through
// headless/browser.h get the default signal mask back.
void run_cleanups_on_signals();

// Runs every registered action and ends the process with `status`, with
// other threads still at work (their owners' cleanups are not waited for).
[[noreturn]] void clean_up_and_exit(int status);

CleanupId add_cleanup(std::function<void()> action);

// Runs the action now (if no signal took it first) and forgets it.
void run_cleanup(CleanupId id);

}  // namespace qv
