#include "view/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/os_error.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// Everything that can leave a different file behind the name: written in
// place, created, renamed over, deleted, or touched.
constexpr std::uint32_t WATCH_MASK =
    IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

struct Split {
  std::string dir;
  std::string name;
};

Split split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string read_header(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[12];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// True when an event in the buffer concerns `name`.
bool touches_name(const char* buffer, ssize_t length, const std::string& name) {
  for (const char* p = buffer; p < buffer + length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(p);
    if (event->len > 0 && name == event->name) return true;
    p += sizeof(inotify_event) + event->len;
  }
  return false;
}

// The watch loop: marks the name dirty at every event and, once it has been
// quiet for the settle time, looks at the file. A file that is not yet
// whole waits for the next event: every further write brings one, so the
// disk is never polled. One left unfinished (cut short, emptied, deleted,
// not a .glb at all) for LEFT_BROKEN is a version too, so a page can say
// why it still shows the last good one.
void follow(int fd, std::string path, std::string name, SourceKind kind, std::string shown,
            std::function<void()> changed) {
  const std::chrono::milliseconds settle = kind == SourceKind::Svg ? SVG_SETTLE : GLB_SETTLE;
  std::optional<Clock::time_point> last_event;
  std::chrono::milliseconds look_after = settle;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    int timeout = -1;
    if (last_event) {
      const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *last_event);
      timeout = static_cast<int>(std::max<std::int64_t>(0, (look_after - quiet).count()));
    }
    pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0 && touches_name(buffer, got, name)) {
        last_event = Clock::now();
        look_after = settle;
      }
      continue;
    }
    if (!last_event) continue;
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *last_event);
    if (quiet < look_after) continue;
    const FileFacts facts = read_facts(path);
    if (!is_settled(kind, facts, quiet) && quiet < LEFT_BROKEN) {
      look_after = LEFT_BROKEN;
      continue;
    }
    last_event.reset();
    if (facts.signature == shown && facts.exists) continue;
    if (!facts.exists && shown.empty()) continue;
    shown = facts.signature;
    changed();
  }
}

}  // namespace

FileFacts read_facts(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  FileFacts facts;
  facts.exists = true;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.stated_length = glb_stated_length(read_header(path));
  facts.signature = std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  return facts;
}

bool is_settled(SourceKind kind, const FileFacts& facts, std::chrono::milliseconds quiet_for) {
  const std::chrono::milliseconds settle = kind == SourceKind::Svg ? SVG_SETTLE : GLB_SETTLE;
  if (!facts.exists || facts.size == 0 || quiet_for < settle) return false;
  if (kind == SourceKind::Svg) return true;
  return facts.stated_length && *facts.stated_length == facts.size;
}

Status watch_file(const std::string& path, SourceKind kind, std::function<void()> changed) {
  const int fd = ::inotify_init1(IN_CLOEXEC);
  if (fd < 0) return Error{os_error_text(errno)};
  Split where = split_path(path);
  if (::inotify_add_watch(fd, where.dir.c_str(), WATCH_MASK) < 0) {
    const int errnum = errno;
    ::close(fd);
    return Error{os_error_text(errnum)};
  }
  // Read before the thread starts: a change made right after this call is
  // then a new version, whenever the thread gets going.
  std::string shown = read_facts(path).signature;
  std::thread(follow, fd, path, std::move(where.name), kind, std::move(shown), std::move(changed)).detach();
  return Done{};
}

}  // namespace qv
