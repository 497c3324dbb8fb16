// Child processes, started with no shell: a helper run by name through
// PATH with an empty standard input, both outputs collected in full, waited
// for until it ends or, when the caller sets one, until a deadline passes;
// or a child left to live on its own. A headless browser is forked by
// headless/browser.cpp instead: it must die with this process
// (PR_SET_PDEATHSIG), which posix_spawn cannot ask for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qv {

struct ProcessOutcome {
  bool exited = false;     // false: ended by a signal
  int exit_code = 0;       // meaningful when exited
  int signal = 0;          // the signal that ended it, when not exited
  bool timed_out = false;  // still running at the deadline, so it was killed
  std::string out;         // what it wrote before it ended (or was killed)
  std::string err;

  bool success() const { return exited && exit_code == 0 && !timed_out; }
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;
// Each piece of standard output as it arrives, for a child that reports progress.
using OutputSeen = std::function<void(std::string_view)>;

// Runs `program` (looked up through PATH unless it holds a '/') with
// `args` (not including argv[0]). The error, when the child cannot be
// started, is the system error text of os_error_text(). A child still
// running at `deadline` is killed (SIGKILL) and reaped, and the outcome says
// timed_out. `seen`, when set, is also handed standard output as it comes.
Result<ProcessOutcome> run_process(const std::string& program,
                                   const std::vector<std::string>& args,
                                   Deadline deadline = std::nullopt, const OutputSeen& seen = {});

// How long the preview waits for a helper tool (qorin-vscode, qorin-cli)
// before it gives up on it: 20 s, or QV_TEST_CHILD_TIME_LIMIT_MS
// milliseconds, which lets tests of a stuck tool finish quickly.
std::chrono::milliseconds child_time_limit();

// A child that lives on its own (a background renderer) and may outlive
// this process: in a session of its own, so no terminal's signals reach it;
// its standard streams on /dev/null; `handed` (a descriptor above
// `handed_as`) given to it as `handed_as`, and every descriptor above that
// closed; an empty signal mask and the default action for SIGINT, SIGTERM,
// SIGHUP and SIGPIPE, whatever this process blocks or ignores. `program` is a path, not looked
// up through PATH. Its pid; the error is the system error text.
Result<pid_t> start_on_its_own(const std::string& program, const std::vector<std::string>& args,
                               int handed, int handed_as);

// "20 s" or, for a limit that is no whole number of seconds, "250 ms".
std::string describe_time_limit(std::chrono::milliseconds limit);

}  // namespace qv
