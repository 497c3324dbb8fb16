/*
 * Reads and replaces whole files and creates directories with POSIX calls, turning errno into an
 * Error at the end. Since a later call may overwrite errno, it is copied before any clean-up such
 * as close or unlink.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os_error.h"

namespace qv {
namespace {

Error os_error(int errnum) { return Error{os_error_text(errnum)}; }

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path's parent, or "" when there is none left to create.
std::string parent_of(const std::string& path) {
  // For "/a//b/" the trailing slash is dropped, the last slash is found at 3, and the run of
  // slashes is cut back to 2, leaving "/a".
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return "";
  std::size_t keep = slash;
  while (keep > 0 && path[keep - 1] == '/') --keep;
  return keep == 0 ? "" : path.substr(0, keep);
}

// Tries the whole path first and climbs only on ENOENT, so the error that
// comes back belongs to the mkdir that really could not be done.
int make_directories_errno(const std::string& path) {
  if (path.empty()) return 0;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int errnum = errno;
  // An existing directory counts as success, also through a link, because stat follows it.
  if (errnum != ENOENT) return is_directory(path) ? 0 : errnum;
  // The climb ends at the empty parent, which returns 0 at once.
  if (const int parent = make_directories_errno(parent_of(path)); parent != 0) return parent;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  errnum = errno;
  // Another process may have made the directory between the two attempts, which is no failure.
  return is_directory(path) ? 0 : errnum;
}

}  // namespace

std::string temp_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A short write leaves the rest in `data` for the next round.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Result<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  std::string data;
  struct stat info {};
  // The size is only a hint to save reallocations; the loop reads until read() returns 0, whatever
  // fstat said.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int errnum = errno;
      ::close(fd);
      return os_error(errnum);
    }
    if (n == 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

Status replace_file(const std::string& path, std::string_view data) {
  // The temporary file sits in the target's own directory because rename cannot cross file
  // systems.
  std::string temp = directory_of(path) + "/.qorin-vistel-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return os_error(errno);
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int errnum = 0;
  // With a umask of 022 the mode becomes 0644.
  if (::fchmod(fd, 0666 & ~mask) != 0 || !write_all(fd, data)) errnum = errno;
  // close can report a write error that came late; an earlier error is kept over it.
  if (::close(fd) != 0 && errnum == 0) errnum = errno;
  // Renamed only once the data is written and closed without error, so a failure leaves the old
  // file in place.
  if (errnum == 0 && ::rename(temp.c_str(), path.c_str()) != 0) errnum = errno;
  if (errnum != 0) {
    ::unlink(temp.c_str());
    return os_error(errnum);
  }
  return Done{};
}

Status make_directories(const std::string& path) {
  if (const int errnum = make_directories_errno(path); errnum != 0) return os_error(errnum);
  return Done{};
}

}  // namespace qv
