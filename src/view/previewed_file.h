// The previewed file as the content route sends it: opened at every request,
// refused unless it is a regular file, and streamed from disk as the client
// takes it, so memory never grows with the file and a client that goes away
// stops the reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/result.h"
#include "view/context.h"

namespace qv {

class FileStream {
 public:
  FileStream(int fd, std::uint64_t length) : fd_(fd), length_(length) {}
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::uint64_t length() const { return length_; }
  // Up to `size` bytes from `offset`; 0 at the end, -1 on a read error.
  ssize_t read_at(std::uint64_t offset, char* buffer, std::size_t size) const;

 private:
  int fd_;
  std::uint64_t length_;
};

// The error is the system's text, or "not a regular file" for a FIFO, a
// device or a directory, which would block the request or never end.
Result<std::shared_ptr<const FileStream>> open_previewed_file(const std::string& path, SourceKind kind);

// How much of a file to send: a binary glTF's 12-byte header declares the
// model's length, and bytes past it are no part of the model. Anything else,
// and a model whose header declares more than the file holds (one still
// being written), is sent as it is.
std::uint64_t sent_length(std::string_view first_bytes, std::uint64_t file_size);

}  // namespace qv
