/*
 * Starts `view` child processes for the MCP server and reuses the ones still alive.
 * start_or_reuse_preview looks the source up in `children`; on a miss it picks a free port, spawns
 * this program with a pipe as standard output and waits for its first line, which holds the URL.
 * The map is shared by all calls and no lock is taken, so calls must not overlap.
 */
#include "mcp/previews.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "headless/cleanup.h"
#include "mcp/self_command.h"
#include "platform/os_error.h"
#include "view/server.h"

extern char** environ;

namespace qv::mcp {
namespace {

constexpr std::chrono::seconds READY_LIMIT{20};

struct Child {
  pid_t pid = -1;
  int out_fd = -1;  // kept open: a write after the ready line must not kill it
  RunningPreview preview;
};

// Keyed by the source text as given, so two spellings of one path get two previews.
std::map<std::string, Child> children;

bool running(pid_t pid) {
  int status = 0;
  // Zero means the child is still running. If it has exited, this call also reaps it, and a later
  // call gets -1, which counts as not running too.
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

// The first port of 8780-8800 nothing listens on, where `toggle` finds it.
std::uint16_t free_toggle_port() {
  for (std::uint16_t port = 8780; port <= 8800; ++port) {
    Result<int> fd = listen_on_loopback(port);
    if (!fd) continue;
    ::close(fd.value());
    // The probe socket is closed first so that the child can listen on the port itself.
    return port;
  }
  return 0;
}

// "OK: vistel ready at URL  (Ctrl-C to stop)", the URL maybe coloured.
std::string url_in(std::string line) {
  for (const std::string& sequence : {std::string("\x1b[36m"), std::string("\x1b[0m"), std::string("\x1b[1m"),
                                      std::string("\x1b[32m")}) {
    for (std::size_t at; (at = line.find(sequence)) != std::string::npos;) line.erase(at, sequence.size());
  }
  const std::size_t start = line.find("ready at ");
  if (start == std::string::npos) return "";
  const std::size_t end = line.find("  (", start);
  // "ready at " is nine characters. In the line above it starts at 11, the URL at 20 and the two
  // spaces at 23, so the length is 23 - 11 - 9 = 3. Colours must be gone before this count.
  return line.substr(start + 9, end == std::string::npos ? std::string::npos : end - start - 9);
}

// Reads the child's first line, or gives up when it ends or takes too long.
std::optional<std::string> ready_line(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + READY_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits in steps of 100 ms so that the deadline is noticed even if the child stays silent.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    // One byte at a time, so nothing after the newline is taken from the pipe. A read of 0 means
    // the child closed its output.
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

Result<pid_t> spawn_view(const std::vector<std::string>& args, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 stays open across exec, while the pipe's own descriptors close there
  // because of O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so these are put back to their defaults for the
  // child.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Group 0 makes the child leader of a new group numbered by its own pid, which stop_child relies
  // on to signal the whole group.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const std::string program = own_program();
  std::vector<std::string> all = args;
  all.insert(all.begin(), program);
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, which must not change until the spawn is done.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not read.
  if (rc != 0) return Error{os_error_text(rc)};
  return pid;
}

void stop_child(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

Result<RunningPreview> start_or_reuse_preview(const std::string& source, bool open_tab) {
  if (auto found = children.find(source); found != children.end()) {
    if (running(found->second.pid)) {
      // A copy, so the stored preview keeps reused = false. open_tab plays no part when a preview
      // is reused.
      RunningPreview again = found->second.preview;
      again.reused = true;
      return again;
    }
    ::close(found->second.out_fd);
    children.erase(found);
  }
  const std::uint16_t port = free_toggle_port();
  if (port == 0) return Error{"every port of 8780-8800 is taken; stop a preview first"};
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return Error{"pipe: " + os_error_text(errno)};
  std::vector<std::string> args = {"view", source, "--port", std::to_string(port)};
  if (!open_tab) args.push_back("--no-tab");
  // Once the parent's write end is closed, the child's exit ends the pipe, and ready_line gives up
  // at once instead of waiting the full 20 seconds.
  Result<pid_t> pid = spawn_view(args, out[1]);
  ::close(out[1]);
  if (!pid) {
    ::close(out[0]);
    return Error{"start the preview: " + pid.error()};
  }
  // Registered before the wait, so a child that is slow to start is already covered.
  add_cleanup([pid = pid.value()] { stop_child(pid); });
  const std::optional<std::string> line = ready_line(out[0]);
  if (!line) {
    ::close(out[0]);
    stop_child(pid.value());
    return Error{"the preview of " + source + " did not start (its reason is in the server's log)"};
  }
  RunningPreview preview{url_in(*line), port, false};
  children[source] = Child{pid.value(), out[0], preview};
  return preview;
}

}  // namespace qv::mcp
