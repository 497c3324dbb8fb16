#include "info/glb_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "info/local_file.h"

namespace qv {
namespace {

constexpr std::uint32_t kHeaderBytes = 12, kChunkHeaderBytes = 8;

std::uint32_t little32(std::string_view bytes, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;  // x86-64, like the glTF container, is little-endian
}

std::string glb_cap_text(std::uint64_t declared, std::uint64_t cap, const char* what) {
  return std::string("the ") + what + " declares " + std::to_string(declared) + " bytes, more than the " +
         std::to_string(cap >> 20) + " MB that are read of one";
}

// Whether the text from the file's current offset begins with one whole
// JSON value, read through a small stream buffer: a chunk header that
// claims a gigabyte of JSON costs a gigabyte only if it holds one.
struct JsonChecker {
  using json = nlohmann::json;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

bool begins_with_json(int fd, std::uint64_t offset) {
  const int copy = ::dup(fd);
  if (copy < 0) return true;  // no check; the loader still parses it
  std::FILE* stream = ::fdopen(copy, "rb");
  if (!stream) {
    ::close(copy);
    return true;
  }
  JsonChecker checker;
  const bool ok = std::fseek(stream, long(offset), SEEK_SET) == 0 &&
                  nlohmann::json::sax_parse(stream, &checker, nlohmann::json::input_format_t::json, /*strict=*/false);
  std::fclose(stream);
  return ok;
}

// Reads the container piece by piece, each piece checked before the next.
class ContainerReader {
 public:
  ContainerReader(const std::string& path, RegularFile& file) : path_(path), file_(file) {}

  Result<GlbFile> read() {
    const std::uint64_t size = file_.size();
    if (!append(std::min<std::uint64_t>(size, kHeaderBytes))) return failure();
    if (bytes_.size() < 4 || bytes_.compare(0, 4, "glTF") != 0) {
      return fail("not a binary glTF (.glb) file: it does not begin with \"glTF\"");
    }
    if (bytes_.size() < kHeaderBytes) return cut_short(kHeaderBytes, size);
    const std::uint32_t version = little32(bytes_, 4), length = little32(bytes_, 8);
    if (version != 2) return invalid("container version " + std::to_string(version) + " (only 2 is read)");
    if (length > size) return cut_short(length, size);
    if (length < kHeaderBytes + kChunkHeaderBytes) return invalid("its header gives a length too short for a chunk");
    if (length > MAX_GLB_BYTES) return fail(too_large(length, MAX_GLB_BYTES, "model"));

    if (!append(kChunkHeaderBytes)) return failure();
    const std::uint32_t json_length = little32(bytes_, 12);
    if (bytes_.compare(16, 4, "JSON") != 0) return invalid("the first chunk is not the JSON chunk");
    if (json_length > length - kHeaderBytes - kChunkHeaderBytes) {
      return invalid("the JSON chunk's " + std::to_string(json_length) + " bytes run past the container's end");
    }
    if (!begins_with_json(file_.fd(), bytes_.size())) return fail("the JSON chunk is not valid JSON");
    if (json_length > MAX_GLB_JSON_BYTES) return fail(too_large(json_length, MAX_GLB_JSON_BYTES, "JSON chunk"));
    if (!append(json_length)) return failure();
    // A binary chunk after it must end within the container too.
    const std::uint64_t rest = length - bytes_.size();
    if (rest >= kChunkHeaderBytes) {
      if (!append(kChunkHeaderBytes)) return failure();
      const std::uint32_t bin_length = little32(bytes_, bytes_.size() - kChunkHeaderBytes);
      if (bin_length > rest - kChunkHeaderBytes) {
        return invalid("the binary chunk's " + std::to_string(bin_length) + " bytes run past the container's end");
      }
    }
    if (!append(length - bytes_.size())) return failure();
    return GlbFile{std::move(bytes_), size};
  }

 private:
  bool append(std::uint64_t count) {
    Status read = file_.read_onto(bytes_, count);
    if (!read) error_ = "read " + path_ + ": " + read.error();
    return read.ok();
  }

  Error failure() const { return Error{error_}; }
  Error fail(const std::string& why) const { return Error{path_ + ": " + why}; }
  Error invalid(const std::string& why) const { return fail("Invalid glTF binary: " + why); }
  static std::string too_large(std::uint64_t declared, std::uint64_t cap, const char* what) {
    return glb_cap_text(declared, cap, what);
  }
  Error cut_short(std::uint64_t declared, std::uint64_t held) const {
    return invalid("the file is cut short (its header gives " + std::to_string(declared) +
                   " bytes, the file holds " + std::to_string(held) + ")");
  }

  const std::string& path_;
  RegularFile& file_;
  std::string bytes_;
  std::string error_;
};

}  // namespace

std::optional<std::string> glb_over_cap(std::string_view head, std::uint64_t length) {
  if (head.size() < kHeaderBytes || !head.starts_with("glTF")) return std::nullopt;
  if (length > MAX_GLB_BYTES) return glb_cap_text(length, MAX_GLB_BYTES, "model");
  if (head.size() < kHeaderBytes + kChunkHeaderBytes || head.compare(16, 4, "JSON") != 0) return std::nullopt;
  const std::uint32_t json_length = little32(head, 12);
  const bool within = kHeaderBytes + kChunkHeaderBytes + std::uint64_t(json_length) <= length;
  if (within && json_length > MAX_GLB_JSON_BYTES) return glb_cap_text(json_length, MAX_GLB_JSON_BYTES, "JSON chunk");
  return std::nullopt;
}

Result<GlbFile> read_glb_file(const std::string& path) {
  Result<RegularFile> file = open_regular_file(path);
  if (!file) return Error{file.error()};
  return ContainerReader(path, file.value()).read();
}

}  // namespace qv
