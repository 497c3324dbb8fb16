/*
 * Runs real children, mostly small sh scripts, and compares what they print, how they end and what
 * /proc shows of them with what process.h promises. Several tests first put this process into an
 * awkward state, such as a filled standard input, an ignored signal or a blocked one, start the
 * child, and restore that state before asserting, because a failed ASSERT returns at once and
 * would leave it to later tests. Deadline tests use short limits against children that sleep
 * longer.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/os_error.h"
#include "../../tests/support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using test::ScopedEnv;
using test::TempDir;

void write_file(const fs::path& path, const std::string& text, fs::perms perms) {
  // The temporary stream is closed at the end of this statement. A script still open for writing
  // could not be executed (ETXTBSY).
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// Each part must end in a NUL, and text after the last one is dropped. Empty parts are kept, so an
// empty argument shows up in the result: "a", NUL, NUL gives "a" and "".
std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

// EXPECT, since ASSERT cannot be used in a function that returns a value. When the start fails,
// the caller gets a default outcome, which counts as no success.
ProcessOutcome run_sh(const std::string& script) {
  Result<ProcessOutcome> run = run_process("sh", {"-c", script});
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error());
  return run.ok() ? run.value() : ProcessOutcome{};
}

TEST(RunProcess, PassesEachArgumentUnchangedWithoutAShell) {
  // The second "sh" becomes $0, so "$@" starts at "two words". printf ends each argument with a
  // NUL, the one byte an argument cannot hold, so line breaks and spaces inside arguments stay
  // unambiguous.
  Result<ProcessOutcome> run = run_process(
      "sh", {"-c", "printf '%s\\0' \"$@\"", "sh", "two words", "", "it's \"quoted\"",
             "line\nbreak", "$HOME", "*", "{\"json\":[1]}"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_THAT(split_nul(run.value().out),
              ElementsAre("two words", "", "it's \"quoted\"", "line\nbreak", "$HOME", "*",
                          "{\"json\":[1]}"));
  EXPECT_TRUE(run.value().success());
}

TEST(RunProcess, CollectsMegabytesOnBothStreamsWhicheverIsWrittenFirst) {
  // Both sizes are far above what a pipe buffers, so reading one stream to its end before the
  // other would hang in one of the two orders. "out\n" is 4 bytes and 3000000 is a multiple of 4,
  // so the output ends on a whole line; 2000001 leaves 1 byte over, hence the final "e".
  const std::string out = "yes out | head -c 3000000";
  const std::string err = "yes err | head -c 2000001 >&2";
  for (const std::string& script : {err + "; " + out, out + "; " + err}) {
    const ProcessOutcome outcome = run_sh(script);
    ASSERT_EQ(outcome.out.size(), 3000000u) << script;
    ASSERT_EQ(outcome.err.size(), 2000001u) << script;
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - 8), "out\nout\n") << script;
    EXPECT_EQ(outcome.err.substr(outcome.err.size() - 5), "err\ne") << script;
  }
}

TEST(RunProcess, GivesTheChildAnEmptyStandardInputWhateverTheParentHolds) {
  // The parent's own input holds data, which a child that inherited it would read.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "leak", 4), 4);
  ::close(fds[1]);
  // Keeps the real standard input for restoring it below; close-on-exec keeps this copy out of the
  // child.
  const int saved = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ::dup2(fds[0], 0);
  ::close(fds[0]);

  // A child that read the parent's input would print 4, the length of "leak".
  const ProcessOutcome outcome = run_sh("wc -c");

  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_EQ(outcome.out, "0\n");
}

TEST(RunProcess, TellsAnExitCodeFromAnEndBySignal) {
  struct Case {
    std::string script;
    bool exited;
    int code;
    bool success;
  };
  const Case cases[] = {
      {"echo done", true, 0, true},
      {"echo partial; echo why >&2; exit 3", true, 3, false},
      {"kill -TERM $$", false, 0, false},
  };
  for (const Case& c : cases) {
    const ProcessOutcome outcome = run_sh(c.script);
    EXPECT_EQ(outcome.exited, c.exited) << c.script;
    // After an end by signal the exit code means nothing, so it is not compared.
    if (c.exited) {
      EXPECT_EQ(outcome.exit_code, c.code) << c.script;
    }
    EXPECT_EQ(outcome.success(), c.success) << c.script;
  }
  const ProcessOutcome failed = run_sh("echo partial; echo why >&2; exit 3");
  EXPECT_EQ(failed.out, "partial\n");
  EXPECT_EQ(failed.err, "why\n");
}

TEST(RunProcess, FindsABareNameThroughTheCurrentPathAndPassesOnEnvironmentAndDirectory) {
  TempDir bin;
  write_file(bin.path / "qv-probe", "#!/bin/sh\necho \"$PWD|$QV_PROBE\"\n", fs::perms::owner_all);
  // The directory goes in front of the old PATH, which must stay: the search happens in this
  // process's environment at the time of the call.
  ScopedEnv path("PATH", bin.path.string() + ":" + std::getenv("PATH"));
  ScopedEnv probe("QV_PROBE", "inherited value");

  Result<ProcessOutcome> run = run_process("qv-probe", {});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().out, fs::current_path().string() + "|inherited value\n");

  // A name with a slash skips the PATH search and must run the same script.
  Result<ProcessOutcome> by_path = run_process((bin.path / "qv-probe").string(), {});
  ASSERT_TRUE(by_path.ok()) << by_path.error();
  EXPECT_EQ(by_path.value().out, run.value().out);
}

TEST(RunProcess, ReportsWhyAProgramCannotStartAsTheSystemErrorText) {
  TempDir bin;
  write_file(bin.path / "qv-not-executable", "#!/bin/sh\necho ran\n",
             fs::perms::owner_read | fs::perms::owner_write);
  // PATH is this directory alone, so no other directory can influence which error the search ends
  // with.
  ScopedEnv path("PATH", bin.path.string());
  const std::pair<std::string, int> cases[] = {
      {"qv-no-such-program", ENOENT},
      {(bin.path / "qv-no-such-program").string(), ENOENT},
      {"qv-not-executable", EACCES},
      {(bin.path / "qv-not-executable").string(), EACCES},
  };
  for (const auto& [program, errnum] : cases) {
    // A failed exec must come back as the call's error, not as a child that ran and exited with
    // some code.
    Result<ProcessOutcome> run = run_process(program, {});
    ASSERT_FALSE(run.ok()) << program;
    EXPECT_EQ(run.error(), os_error_text(errnum)) << program;
  }
}

// Descriptors the test process itself inherited without close-on-exec may
// rightly reach the child; anything else open in the child is a leak.
TEST(RunProcess, LeaksNoDescriptorOfItsOwnIntoTheChild) {
  const ProcessOutcome outcome = run_sh("ls /proc/$$/fd");
  std::istringstream listed(outcome.out);
  std::vector<int> extra;
  for (int fd; listed >> fd;) {
    if (fd > 2) extra.push_back(fd);
  }
  for (int fd : extra) {
    // The pipes of run_process are closed again by now, so a leaked one gives -1 here. A number
    // passes only if this process holds it open without close-on-exec.
    const int flags = ::fcntl(fd, F_GETFD);
    EXPECT_TRUE(flags >= 0 && !(flags & FD_CLOEXEC)) << "descriptor " << fd << " leaked";
  }
}

// A server that ignores SIGPIPE or blocks signals must not pass that on.
TEST(RunProcess, StartsTheChildWithDefaultPipeSignalAndNoSignalBlocked) {
  // Ignored signals and the signal mask both survive exec, so without the reset in run_process the
  // child would show them.
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old_action);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &block, &old_mask);

  // cat is started directly and prints its own status, so no shell in between can alter the signal
  // state.
  Result<ProcessOutcome> run = run_process("cat", {"/proc/self/status"});

  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &old_action, nullptr);
  ASSERT_TRUE(run.ok()) << run.error();
  // `at` is the newline before the name, so the value starts name.size() + 3 characters on, past
  // the newline, colon and tab: 9 for "SigIgn". The mask is 16 hexadecimal digits.
  const auto field = [&](const std::string& name) {
    const std::size_t at = run.value().out.find("\n" + name + ":\t");
    EXPECT_NE(at, std::string::npos) << name;
    return std::stoull(run.value().out.substr(at + name.size() + 3, 16), nullptr, 16);
  };
  // Signal n is bit n - 1, so SIGPIPE (13) is 0x1000. Just this bit is tested, as the child may
  // rightly inherit other ignored signals from whoever started the tests.
  EXPECT_EQ(field("SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(field("SigBlk"), 0u);
}

Deadline in_ms(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

// Signal 0 delivers nothing and merely checks the pid. ESRCH is required because a failure with
// EPERM would mean that the process exists.
bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(RunProcess, KillsAndReapsAChildStillRunningAtTheDeadlineAndKeepsWhatItWrote) {
  // exec: the pid the script prints is the process that must be gone.
  Result<ProcessOutcome> run =
      run_process("sh", {"-c", "echo $$; echo waiting >&2; exec sleep 60"}, in_ms(300));
  ASSERT_TRUE(run.ok()) << run.error();
  const ProcessOutcome& outcome = run.value();
  EXPECT_TRUE(outcome.timed_out);
  // SIGKILL ended it, so there is no exit code, and what was read before the deadline is kept.
  EXPECT_FALSE(outcome.exited);
  EXPECT_FALSE(outcome.success());
  EXPECT_EQ(outcome.err, "waiting\n");
  // Reaped, not a zombie: a zombie would still answer kill(pid, 0).
  EXPECT_TRUE(process_is_gone(std::stoi(outcome.out)));
}

TEST(RunProcess, GivesAChildThatEndsInTimeItsOwnVerdict) {
  struct Case {
    std::string script;
    bool success;
  };
  const Case cases[] = {
      {"echo fine", true},
      {"exit 4", false},
      // Ended at once, but a process it left behind holds its pipes until
      // after the deadline: its own exit status still counts.
      {"sleep 2 & exit 0", true},
  };
  for (const Case& c : cases) {
    // The deadline is made anew for each case, so each has its full second. In the last one the
    // background sleep holds the pipes for 2 s: reading gives up after 1 s, then the shell is
    // found to have exited with 0 and nothing is killed.
    Result<ProcessOutcome> run = run_process("sh", {"-c", c.script}, in_ms(1000));
    ASSERT_TRUE(run.ok()) << c.script;
    EXPECT_FALSE(run.value().timed_out) << c.script;
    EXPECT_EQ(run.value().success(), c.success) << c.script;
  }
}

// With an error code the call does not throw: an unreadable link gives empty text, and the
// comparison with "/dev/null" fails instead.
std::string link_text(const std::string& path) {
  std::error_code error;
  return fs::read_symlink(path, error).string();
}

// A background child must hold nothing of its starter's (a test's pipes, a
// terminal) and take none of its signals, whatever the starter holds,
// blocks or ignores. It is looked at from outside, as it waits.
TEST(StartOnItsOwn, GivesTheChildOnlyTheHandedDescriptorItsOwnSessionAndDefaultSignals) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // At least 4, because the handed descriptor must be above the number it gets in the child, 3.
  // The original is close-on-exec; the duplicate made at 3 is not.
  const int handed = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 4);
  ::close(ends[1]);
  // Exec alone would let this one through, so its absence in the child shows that everything above
  // 3 is closed.
  const int inheritable = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &old_action);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &block, &old_mask);

  const Result<pid_t> started = start_on_its_own("/bin/sleep", {"60"}, handed, 3);

  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGINT, &old_action, nullptr);
  ASSERT_TRUE(started.ok()) << started.error();
  const std::string proc = "/proc/" + std::to_string(started.value());
  std::vector<int> fds;
  for (const auto& entry : fs::directory_iterator(proc + "/fd")) fds.push_back(std::stoi(entry.path().filename()));
  // Directory order is unspecified, while ElementsAre compares in order.
  std::sort(fds.begin(), fds.end());
  EXPECT_THAT(fds, ElementsAre(0, 1, 2, 3));
  for (int stream : {0, 1, 2}) {
    EXPECT_EQ(link_text(proc + "/fd/" + std::to_string(stream)), "/dev/null") << "stream " << stream;
  }
  // A pipe's link text holds its inode number, so equal texts mean the same pipe.
  EXPECT_EQ(link_text(proc + "/fd/3"), link_text("/proc/self/fd/" + std::to_string(handed)));
  std::ifstream stat_file(proc + "/stat");
  std::string pid, name, state, parent, group, session;
  // Splitting at spaces works here because the name, "(sleep)", contains none. The sixth field is
  // the session, which equals the pid for a process that leads its own.
  stat_file >> pid >> name >> state >> parent >> group >> session;
  EXPECT_EQ(session, std::to_string(started.value()));
  std::ifstream status_file(proc + "/status");
  const std::string status((std::istreambuf_iterator<char>(status_file)), std::istreambuf_iterator<char>());
  const auto field = [&](const std::string& name) {
    const std::size_t at = status.find("\n" + name + ":\t");
    EXPECT_NE(at, std::string::npos) << name;
    return std::stoull(status.substr(at + name.size() + 3, 16), nullptr, 16);
  };
  EXPECT_EQ(field("SigIgn") & (1ull << (SIGINT - 1)), 0u);
  EXPECT_EQ(field("SigBlk"), 0u);

  ::kill(started.value(), SIGKILL);
  // Its own session does not change whose child it is: it is still waited for here, or it would
  // stay a zombie.
  int ended = 0;
  ::waitpid(started.value(), &ended, 0);
  for (int fd : {inheritable, handed, ends[0]}) ::close(fd);
}

TEST(StartOnItsOwn, ReportsAProgramThatCannotStartAsTheSystemErrorText) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int handed = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 4);
  const Result<pid_t> started = start_on_its_own("/nonexistent/renderer", {}, handed, 3);
  // Closed before the assertions, so a failing one leaves no descriptors open.
  for (int fd : {ends[0], ends[1], handed}) ::close(fd);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), os_error_text(ENOENT));
}

TEST(ChildTimeLimit, IsTwentySecondsUnlessATestAsksForAnotherWholeNumberOfMilliseconds) {
  using std::chrono::milliseconds;
  const std::pair<std::optional<std::string>, milliseconds> cases[] = {
      {std::nullopt, milliseconds(20000)}, {"250", milliseconds(250)},
      {"0", milliseconds(20000)},         {"-5", milliseconds(20000)},
      {"1.5", milliseconds(20000)},       {"", milliseconds(20000)},
  };
  // The number must be positive and use up the whole text: "1.5" parses as 1 but stops at the
  // point, and "-5" parses but is below 1, so both fall back to 20000.
  for (const auto& [value, limit] : cases) {
    ScopedEnv env("QV_TEST_CHILD_TIME_LIMIT_MS", value);
    EXPECT_EQ(child_time_limit(), limit) << value.value_or("(unset)");
  }
  EXPECT_EQ(describe_time_limit(milliseconds(20000)), "20 s");
  // 1500 leaves 500 when divided by 1000, so it stays in milliseconds rather than being rounded to
  // seconds.
  EXPECT_EQ(describe_time_limit(milliseconds(1500)), "1500 ms");
}

}  // namespace
}  // namespace qv
