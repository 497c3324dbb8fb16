/*
 * Checks whether a picture can be stored before it is drawn, then writes it. The helpers pass
 * errno values around, and the two entry points turn them into a Status. The check only looks, so
 * the later write can still fail and reports its own error.
 */
#include "snapshot_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/os_error.h"

namespace qv {
namespace {

Error os_error(int errnum) { return Error{os_error_text(errnum)}; }

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/x.png" has its slash at 0, so its folder is "/" and not an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name that does not exist yet: its folder must, and take a new file.
int new_file_errno(const std::string& out) {
  struct stat folder {};
  if (::stat(folder_of(out).c_str(), &folder) != 0) return errno;
  if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
  // Creating an entry needs search permission on the folder as well as write permission.
  return ::access(folder_of(out).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int output_errno(const std::string& out) {
  if (out == STANDARD_OUTPUT) return 0;
  struct stat info {};
  if (::stat(out.c_str(), &info) != 0) return errno == ENOENT ? new_file_errno(out) : errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return ::access(out.c_str(), W_OK) == 0 ? 0 : errno;
}

}  // namespace

Status check_snapshot_output(const std::string& out) {
  if (const int errnum = output_errno(out); errnum != 0) return os_error(errnum);
  return Done{};
}

Status write_snapshot_output(const std::string& out, std::string_view bytes) {
  if (out == STANDARD_OUTPUT) {
    if (!write_all(STDOUT_FILENO, bytes)) return os_error(errno);
    return Done{};
  }
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  int errnum = write_all(fd, bytes) ? 0 : errno;
  // close() can report a late write error; it runs even after a failed write, whose error is the
  // one kept.
  if (::close(fd) != 0 && errnum == 0) errnum = errno;
  if (errnum != 0) return os_error(errnum);
  return Done{};
}

}  // namespace qv
