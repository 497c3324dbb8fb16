#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace qv {
namespace {

Error os_error(int errnum) { return Error{os_error_text(errnum)}; }

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Result<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  std::string data;
  struct stat info {};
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
  std::string temp = directory_of(path) + "/.qorin-vistel-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return os_error(errno);
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int errnum = 0;
  if (::fchmod(fd, 0666 & ~mask) != 0 || !write_all(fd, data)) errnum = errno;
  if (::close(fd) != 0 && errnum == 0) errnum = errno;
  if (errnum == 0 && ::rename(temp.c_str(), path.c_str()) != 0) errnum = errno;
  if (errnum != 0) {
    ::unlink(temp.c_str());
    return os_error(errnum);
  }
  return Done{};
}

}  // namespace qv
