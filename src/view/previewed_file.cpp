/*
 * Opens the previewed file for one request and hands it out as a stream of fixed length. The
 * length is settled at opening, from the file's size and, for a model, its header; read_at then
 * keeps reads within it. The descriptor belongs to the stream once that is made, so the earlier
 * failure paths close it themselves.
 */
#include "view/previewed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "info/glb_file.h"
#include "info/glb_header.h"
#include "platform/os_error.h"

namespace qv {

FileStream::~FileStream() { ::close(fd_); }

ssize_t FileStream::read_at(std::uint64_t offset, char* buffer, std::size_t size) const {
  // Reads stop at the settled length even if the file has grown: with length 100, asking for 64
  // bytes at offset 90 gives at most 10.
  if (offset >= length_) return 0;
  const std::uint64_t left = length_ - offset;
  if (size > left) size = static_cast<std::size_t>(left);
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::uint64_t sent_length(std::string_view first_bytes, std::uint64_t file_size) {
  const std::optional<std::uint32_t> stated = glb_stated_length(first_bytes);
  if (!stated) return file_size;
  const std::uint64_t declared = *stated;
  // For a file of 1000 bytes, a declared 800 sends 800; a declared 1200, or 5, which is less than
  // the header itself, sends all 1000.
  return declared >= GLB_HEADER_BYTES && declared < file_size ? declared : file_size;
}

Result<std::shared_ptr<const FileStream>> open_previewed_file(const std::string& path, SourceKind kind) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error{os_error_text(errno)};
  auto stream = [fd](std::uint64_t length) { return std::make_shared<const FileStream>(fd, length); };
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, since close may overwrite errno.
    const int errnum = errno;
    ::close(fd);
    return Error{os_error_text(errnum)};
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Error{"not a regular file"};
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (kind != SourceKind::Glb) return stream(size);
  char header[GLB_HEAD_BYTES];
  const ssize_t n = ::pread(fd, header, sizeof header, 0);
  const std::string_view head(header, n > 0 ? static_cast<std::size_t>(n) : 0);
  // A page would fetch and hold what the header declares; it is told why not instead.
  const std::uint64_t length = sent_length(head, size);
  if (std::optional<std::string> problem = glb_over_cap(head, length)) {
    ::close(fd);
    return Error{*problem};
  }
  return stream(length);
}

}  // namespace qv
