#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "platform/os_error.h"

extern char** environ;

namespace qv {

namespace {

// Owns one descriptor so that every early return closes it.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Both ends close-on-exec, so no child (of this call or of another thread's
// call) inherits them. Ends are kept above 2: were the parent started with a
// standard descriptor closed, a pipe end could land on 0, 1 or 2 and be
// clobbered by the child's own redirections before it is duplicated.
int open_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  for (Fd* end : {&read_end, &write_end}) {
    if (end->fd > 2) continue;
    const int moved = ::fcntl(end->fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno;
    end->reset();
    end->fd = moved;
  }
  return 0;
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool have_actions = false;
  bool have_attr = false;
  int error = 0;
  SpawnSetup() {
    error = posix_spawn_file_actions_init(&actions);
    have_actions = error == 0;
    if (have_actions) error = posix_spawnattr_init(&attr);
    have_attr = have_actions && error == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (have_attr) posix_spawnattr_destroy(&attr);
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
  }
};

// An empty signal mask and the default action for `defaulted`, as a server
// may block or ignore signals and both would otherwise be inherited across
// exec. A posix_spawn error number.
int reset_signal_state(posix_spawnattr_t& attr, std::initializer_list<int> defaulted, short more_flags) {
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  for (const int signal : defaulted) sigaddset(&defaults, signal);
  int rc = posix_spawnattr_setsigmask(&attr, &empty);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | more_flags);
  return rc;
}

std::vector<char*> argument_vector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Standard input is /dev/null so that a child that reads sees end of file at
// once instead of stealing the terminal. SIGPIPE is restored to default.
int configure(SpawnSetup& s, int out_fd, int err_fd) {
  int rc = s.error;
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&s.actions, out_fd, 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&s.actions, err_fd, 2);
  if (rc == 0) rc = reset_signal_state(s.attr, {SIGPIPE}, 0);
  return rc;
}

int spawn(const std::string& program, const std::vector<std::string>& args, int out_fd,
          int err_fd, pid_t& pid) {
  SpawnSetup setup;
  if (const int rc = configure(setup, out_fd, err_fd); rc != 0) return rc;
  std::vector<char*> argv = argument_vector(program, args);
  // posix_spawnp reports exec failures (ENOENT, EACCES) as its own result.
  return posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
}

constexpr std::chrono::milliseconds DEFAULT_CHILD_TIME_LIMIT{20000};
// drain()'s result when the deadline passed before both pipes closed.
constexpr int DEADLINE_PASSED = ETIMEDOUT;

// Milliseconds poll() may wait: -1 for no deadline, 0 once it has passed.
int poll_timeout(const Deadline& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      *deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Reads both pipes as data arrives: a child that fills one pipe while the
// other is being waited on would otherwise block forever.
int drain(int out_fd, int err_fd, std::string& out, std::string& err, const Deadline& deadline,
          const OutputSeen& seen) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    // Checked before every poll, so a child that never stops writing is
    // stopped at the deadline as well.
    const int timeout = poll_timeout(deadline);
    if (timeout == 0) return DEADLINE_PASSED;
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) {
        fds[i].fd = -1;  // poll skips negative descriptors
        --open;
        continue;
      }
      sinks[i]->append(buf, static_cast<std::size_t>(n));
      if (i == 0 && seen) seen(std::string_view(buf, static_cast<std::size_t>(n)));
    }
  }
  return 0;
}

int wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// At the deadline: a child that has ended while something it started still
// holds its pipes gets its own verdict; one still running is killed, and
// reaped so that it leaves no zombie behind.
int end_at_deadline(pid_t pid, int& status, bool& killed) {
  pid_t reaped;
  while ((reaped = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (reaped == pid) return 0;
  if (reaped < 0) return errno;
  ::kill(pid, SIGKILL);
  killed = true;
  return wait_for(pid, status);
}

}  // namespace

Result<ProcessOutcome> run_process(const std::string& program,
                                   const std::vector<std::string>& args, Deadline deadline,
                                   const OutputSeen& seen) {
  Fd out_read, out_write, err_read, err_write;
  if (const int e = open_pipe(out_read, out_write); e != 0) return Error{os_error_text(e)};
  if (const int e = open_pipe(err_read, err_write); e != 0) return Error{os_error_text(e)};

  pid_t pid = 0;
  if (const int e = spawn(program, args, out_write.fd, err_write.fd, pid); e != 0) {
    return Error{os_error_text(e)};
  }
  // The parent's copies of the write ends must go, or the reads below never
  // see end of file.
  out_write.reset();
  err_write.reset();

  ProcessOutcome outcome;
  const int read_error = drain(out_read.fd, err_read.fd, outcome.out, outcome.err, deadline, seen);
  // Closing the read ends first lets a child still writing end (by SIGPIPE)
  // so that it is always reaped, even after a failed read.
  out_read.reset();
  err_read.reset();
  int status = 0;
  const int wait_error = read_error == DEADLINE_PASSED
                             ? end_at_deadline(pid, status, outcome.timed_out)
                             : wait_for(pid, status);
  if (read_error != 0 && read_error != DEADLINE_PASSED) return Error{os_error_text(read_error)};
  if (wait_error != 0) return Error{os_error_text(wait_error)};

  outcome.exited = WIFEXITED(status);
  outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : 0;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

std::chrono::milliseconds child_time_limit() {
  const char* text = std::getenv("QV_TEST_CHILD_TIME_LIMIT_MS");
  if (text == nullptr) return DEFAULT_CHILD_TIME_LIMIT;
  const std::string_view digits = text;
  long long ms = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
  if (ec != std::errc() || end != digits.data() + digits.size() || ms <= 0) return DEFAULT_CHILD_TIME_LIMIT;
  return std::chrono::milliseconds(ms);
}

std::string describe_time_limit(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

Result<pid_t> start_on_its_own(const std::string& program, const std::vector<std::string>& args,
                               int handed, int handed_as) {
  SpawnSetup s;
  int rc = s.error;
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&s.actions, handed, handed_as);
  // Nothing of the caller's (a test's pipes, a terminal) may stay open in a
  // process that outlives it: whoever reads them to their end would wait.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, handed_as + 1);
  if (rc == 0) rc = reset_signal_state(s.attr, {SIGINT, SIGTERM, SIGHUP, SIGPIPE}, POSIX_SPAWN_SETSID);
  std::vector<char*> argv = argument_vector(program, args);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), environ);
  if (rc != 0) return Error{os_error_text(rc)};
  return pid;
}

}  // namespace qv
