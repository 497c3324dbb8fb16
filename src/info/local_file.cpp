/*
 * Opens a path only when it is a regular file and reads it in order through a descriptor that
 * RegularFile owns. The type is tested twice, by name before the open and on the descriptor after
 * it, because the name may point elsewhere by then. read_onto continues from offset_, so
 * successive calls return successive pieces.
 */
#include "info/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace qv {
namespace {

std::string what_it_is(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

Error not_regular(const std::string& path, mode_t mode) {
  return Error{path + " is " + what_it_is(mode) + ", not a .glb or .svg file"};
}

}  // namespace

// A moved-from object holds -1 and must not close the descriptor its successor now owns.
RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status RegularFile::read_onto(std::string& out, std::uint64_t count) {
  const std::size_t start = out.size();
  out.resize(start + count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out.data() + start + done, count - done, off_t(offset_ + done));
    if (n < 0 && errno == EINTR) continue;
    // Drops the unfilled tail, so `out` ends with bytes really read even when an error follows.
    if (n <= 0) out.resize(start + done);
    if (n < 0) return Error{os_error_text(errno)};
    if (n == 0) return Error{"the file ended early (it changed while it was read)"};
    done += std::size_t(n);
  }
  // Reached only after the full count; a failed read leaves the offset where it was.
  offset_ += done;
  return Done{};
}

Result<RegularFile> open_regular_file(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Error{"read " + path + ": " + os_error_text(errno)};
  if (!S_ISREG(status.st_mode)) return not_regular(path, status.st_mode);
  // O_NONBLOCK: should the name be swapped for a FIFO after the stat, the
  // open still returns, and the fstat below refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Error{"read " + path + ": " + os_error_text(errno)};
  // Owned from here on, so the error returns below close the descriptor too.
  RegularFile file(fd, 0);
  if (::fstat(fd, &status) != 0) return Error{"read " + path + ": " + os_error_text(errno)};
  if (!S_ISREG(status.st_mode)) return not_regular(path, status.st_mode);
  file.size_ = std::uint64_t(status.st_size);
  return file;
}

Result<std::string> read_regular_file(const std::string& path) {
  Result<RegularFile> file = open_regular_file(path);
  if (!file) return Error{file.error()};
  std::string bytes;
  Status read = file.value().read_onto(bytes, file.value().size());
  if (!read) return Error{"read " + path + ": " + read.error()};
  return bytes;
}

}  // namespace qv
