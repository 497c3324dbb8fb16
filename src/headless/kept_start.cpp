/*
 * Launches the running executable again as the kept renderer and waits on a pipe for its word. The
 * pipe gives three outcomes: the ready line, a close with or without a reason before it, or
 * silence until the limit. The parent closes its own copies of the writing end before it reads;
 * otherwise a child that died would never show as a closed pipe.
 */
#include "headless/kept_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "platform/os_error.h"

namespace qv {
namespace {

// A crash, a kill or a wait that ran out: the child is ours to reap.
void reap_if_ended(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, WNOHANG);
}

// What the renderer wrote before the pipe closed or `limit` passed.
std::string read_until_closed(int fd, std::chrono::milliseconds limit, bool& timed_out) {
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Recomputed on each turn, so partial reads and interruptions do not lengthen the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      return said;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of the pipe: no writer is left, and what was said, if anything, is the reason.
    if (got <= 0) return said;
    said.append(buffer, static_cast<std::size_t>(got));
    // Tested on all the text so far, as the line may arrive in pieces, "rea" and then "dy\n".
    if (said.ends_with("ready\n")) return said;
  }
}

}  // namespace

Status start_kept_renderer(std::chrono::milliseconds limit) {
  std::error_code failed;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", failed).string();
  if (failed) return Error{"read /proc/self/exe: " + failed.message()};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Error{"pipe: " + os_error_text(errno)};
  // Above the standard streams and READY_FD, so the dup2 always makes a copy that survives the exec.
  const int child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, READY_FD + 1);
  ::close(ends[1]);
  if (child_end < 0) {
    // Saved before close can change errno.
    const int error = errno;
    ::close(ends[0]);
    return Error{"pipe: " + os_error_text(error)};
  }
  const Result<pid_t> started = start_on_its_own(program, {std::string(KEPT_RENDERER_COMMAND)}, child_end, READY_FD);
  ::close(child_end);
  if (!started) {
    ::close(ends[0]);
    return Error{"start " + program + ": " + started.error()};
  }
  const pid_t pid = started.value();
  bool timed_out = false;
  std::string said = read_until_closed(ends[0], limit, timed_out);
  ::close(ends[0]);
  if (said.ends_with("ready\n")) return Done{};
  // A child that missed the limit is killed, so it does not come up later after its caller was
  // told it failed.
  if (timed_out) ::kill(pid, SIGKILL);
  reap_if_ended(pid);
  while (!said.empty() && said.back() == '\n') said.pop_back();
  if (timed_out) return Error{"the renderer did not start within " + std::to_string(limit.count()) + " ms"};
  // The child's own line when it wrote one, such as "chdir /: failed"; the general text stands for
  // an end without a word.
  return Error{said.empty() ? "the renderer ended as it started" : said};
}

}  // namespace qv
