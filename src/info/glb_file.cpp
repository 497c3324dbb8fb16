/*
 * Brings a .glb into memory in steps: container header, first chunk header, JSON, second chunk
 * header, then the rest. ContainerReader appends each step to one string, and the lengths found so
 * far bound the next read, so the order of the checks matters both for what is read and for which
 * error is reported. glb_over_cap applies the same two caps to a head that its caller has already
 * read.
 */
#include "info/glb_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "info/glb_header.h"
#include "info/local_file.h"

namespace qv {
namespace {

// The shift turns bytes into MB: a cap of 1 << 30 reads as 1024.
std::string glb_cap_text(std::uint64_t declared, std::uint64_t cap, const char* what) {
  return std::string("the ") + what + " declares " + std::to_string(declared) + " bytes, more than the " +
         std::to_string(cap >> 20) + " MB that are read of one";
}

// Whether the text from the file's current offset begins with one whole
// JSON value, read through a small stream buffer: a chunk header that
// claims a gigabyte of JSON costs a gigabyte only if it holds one.
struct JsonChecker {
  using json = nlohmann::json;
  // Returning true tells the parser to go on. The values are dropped, so no tree is built in
  // memory.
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
  // Returning false ends the parse and makes sax_parse report failure.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

bool begins_with_json(int fd, std::uint64_t offset) {
  // The copy is for fclose, which would otherwise close the caller's descriptor. Both share one
  // file offset, so reading through the stream can move it for `fd` too.
  const int copy = ::dup(fd);
  if (copy < 0) return true;  // no check; the loader still parses it
  std::FILE* stream = ::fdopen(copy, "rb");
  // The stream did not take over the copy, so it has to be closed here.
  if (!stream) {
    ::close(copy);
    return true;
  }
  JsonChecker checker;
  // With strict off the parser stops after the first value, since padding and a binary chunk may
  // follow it.
  const bool ok = std::fseek(stream, long(offset), SEEK_SET) == 0 &&
                  nlohmann::json::sax_parse(stream, &checker, nlohmann::json::input_format_t::json, /*strict=*/false);
  std::fclose(stream);
  return ok;
}

// Reads the container piece by piece, each piece checked before the next.
class ContainerReader {
 public:
  ContainerReader(const std::string& path, RegularFile& file) : path_(path), file_(file) {}

  // Can be called once per reader, as success moves the collected bytes out.
  Result<GlbFile> read() {
    const std::uint64_t size = file_.size();
    // Asks for no more than the file has, so a 7-byte file that begins with "glTF" is reported as
    // cut short and not as a failed read.
    if (!append(std::min<std::uint64_t>(size, GLB_HEADER_BYTES))) return failure();
    // Tested apart from the header, because read_glb_header gives nullopt both for a wrong
    // beginning and for too few bytes.
    if (!begins_as_glb(bytes_)) return fail("not a binary glTF (.glb) file: it does not begin with \"glTF\"");
    const std::optional<GlbHeader> header = read_glb_header(bytes_);
    if (!header) return cut_short(GLB_HEADER_BYTES, size);
    const std::uint32_t version = header->version, length = header->length;
    if (version != 2) return invalid("container version " + std::to_string(version) + " (only 2 is read)");
    // A file longer than its stated length is accepted, and the bytes past that length are not
    // read.
    if (length > size) return cut_short(length, size);
    // Also keeps the subtraction that bounds the JSON length below from wrapping.
    if (length < GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES) return invalid("its header gives a length too short for a chunk");
    if (length > MAX_GLB_BYTES) return fail(too_large(length, MAX_GLB_BYTES, "model"));

    if (!append(GLB_CHUNK_HEADER_BYTES)) return failure();
    // The type is a view into bytes_, so it must be used before the next append, which may move
    // the string's storage.
    const GlbChunkHeader json_chunk = *read_glb_chunk_header(bytes_, GLB_HEADER_BYTES);
    const std::uint32_t json_length = json_chunk.length;
    if (json_chunk.type != "JSON") return invalid("the first chunk is not the JSON chunk");
    // With a container of 100 bytes, the JSON may take at most 80.
    if (json_length > length - GLB_HEADER_BYTES - GLB_CHUNK_HEADER_BYTES) {
      return invalid("the JSON chunk's " + std::to_string(json_length) + " bytes run past the container's end");
    }
    if (!begins_with_json(file_.fd(), bytes_.size())) return fail("the JSON chunk is not valid JSON");
    // Comes after the syntax check, so an oversized chunk that is not JSON is reported as not
    // JSON.
    if (json_length > MAX_GLB_JSON_BYTES) return fail(too_large(json_length, MAX_GLB_JSON_BYTES, "JSON chunk"));
    if (!append(json_length)) return failure();
    // A binary chunk after it must end within the container too.
    const std::uint64_t rest = length - bytes_.size();
    // Fewer than 8 bytes cannot hold a chunk header and are simply read along at the end. With 20
    // left, the binary chunk may hold 12.
    if (rest >= GLB_CHUNK_HEADER_BYTES) {
      if (!append(GLB_CHUNK_HEADER_BYTES)) return failure();
      const std::uint32_t bin_length = read_glb_chunk_header(bytes_, bytes_.size() - GLB_CHUNK_HEADER_BYTES)->length;
      if (bin_length > rest - GLB_CHUNK_HEADER_BYTES) {
        return invalid("the binary chunk's " + std::to_string(bin_length) + " bytes run past the container's end");
      }
    }
    // Takes everything up to the stated length, including any further chunks, whose headers are
    // not examined.
    if (!append(length - bytes_.size())) return failure();
    return GlbFile{std::move(bytes_), size};
  }

 private:
  // On failure the reason is kept in error_, which is what failure() returns, so failure() belongs
  // directly after a failed append.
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

  // Held by reference, like the file, so both must outlive the reader.
  const std::string& path_;
  RegularFile& file_;
  std::string bytes_;
  std::string error_;
};

}  // namespace

std::optional<std::string> glb_over_cap(std::string_view head, std::uint64_t length) {
  if (!read_glb_header(head)) return std::nullopt;
  // Needs only the container header, so it works even when `head` stops before the chunk header.
  if (length > MAX_GLB_BYTES) return glb_cap_text(length, MAX_GLB_BYTES, "model");
  const std::optional<GlbChunkHeader> chunk = read_glb_chunk_header(head, GLB_HEADER_BYTES);
  if (!chunk || chunk->type != "JSON") return std::nullopt;
  const std::uint32_t json_length = chunk->length;
  // Widened to 64 bits so that a length near 4 GB cannot wrap the sum. A chunk running past
  // `length` is malformed rather than over a cap, and gives nullopt.
  const bool within = GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES + std::uint64_t(json_length) <= length;
  if (within && json_length > MAX_GLB_JSON_BYTES) return glb_cap_text(json_length, MAX_GLB_JSON_BYTES, "JSON chunk");
  return std::nullopt;
}

Result<GlbFile> read_glb_file(const std::string& path) {
  Result<RegularFile> file = open_regular_file(path);
  if (!file) return Error{file.error()};
  return ContainerReader(path, file.value()).read();
}

}  // namespace qv
