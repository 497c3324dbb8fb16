/*
 * Decodes the headers at fixed offsets from bytes the caller holds. Each reader checks that enough
 * bytes are there before little32, which checks nothing itself. The chunk type and the JSON chunk
 * come back as views into the caller's bytes and last only as long as those do.
 */
#include "info/glb_header.h"

namespace qv {
namespace {

std::uint32_t little32(std::string_view bytes, std::size_t at) {
  // Goes through unsigned char first: a byte of 0x80 or more in a signed char would fill the upper
  // bits with ones.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}

}  // namespace

bool begins_as_glb(std::string_view bytes) { return bytes.starts_with("glTF"); }

std::optional<GlbHeader> read_glb_header(std::string_view bytes) {
  if (bytes.size() < GLB_HEADER_BYTES || !begins_as_glb(bytes)) return std::nullopt;
  return GlbHeader{little32(bytes, 4), little32(bytes, 8)};
}

std::optional<std::uint32_t> glb_stated_length(std::string_view header) {
  const std::optional<GlbHeader> read = read_glb_header(header);
  if (!read) return std::nullopt;
  return read->length;
}

std::optional<GlbChunkHeader> read_glb_chunk_header(std::string_view bytes, std::size_t at) {
  // The first test keeps the subtraction in the second from wrapping.
  if (at > bytes.size() || bytes.size() - at < GLB_CHUNK_HEADER_BYTES) return std::nullopt;
  return GlbChunkHeader{little32(bytes, at), bytes.substr(at + 4, 4)};
}

std::optional<std::string_view> glb_json_chunk(std::string_view glb) {
  if (!read_glb_header(glb)) return std::nullopt;
  const std::optional<GlbChunkHeader> chunk = read_glb_chunk_header(glb, GLB_HEADER_BYTES);
  if (!chunk || chunk->type != "JSON") return std::nullopt;
  const std::size_t start = GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES;
  // Compares with what is left instead of adding to `start`, so a length of 0xFFFFFFFF cannot wrap
  // around.
  if (chunk->length > glb.size() - start) return std::nullopt;
  return glb.substr(start, chunk->length);
}

}  // namespace qv
