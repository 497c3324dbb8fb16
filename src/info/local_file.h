// Local files for `info`: regular files only, read in measured pieces. A
// FIFO would block, a device like /dev/zero never ends; both are refused
// by what stat says (after links) before anything is opened for reading.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace qv {

class RegularFile {
 public:
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_), offset_(other.offset_) {
    other.fd_ = -1;
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  RegularFile& operator=(RegularFile&&) = delete;
  ~RegularFile();

  std::uint64_t size() const { return size_; }  // as stat gave it when opened
  int fd() const { return fd_; }
  // Appends the next `count` bytes to `out`; an error when the file holds fewer.
  Status read_onto(std::string& out, std::uint64_t count);

 private:
  friend Result<RegularFile> open_regular_file(const std::string& path);
  int fd_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;  // where read_onto() goes on (pread leaves the descriptor's offset alone)
};

// The file at `path` (links followed) when it is a regular file; otherwise
// an error naming what it is ("... is a FIFO, not a .glb or .svg file").
Result<RegularFile> open_regular_file(const std::string& path);

// The whole of a regular file, no more than its size when opened.
Result<std::string> read_regular_file(const std::string& path);

}  // namespace qv
