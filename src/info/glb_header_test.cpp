/*
 * Builds small containers byte by byte and checks which of their headers and chunks are found,
 * mostly at lengths one byte off. The helpers write every field themselves, so a mistake in the
 * reader is not mirrored in the data.
 */
#include "info/glb_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv {
namespace {

// Shifts the bytes out one at a time, so the result does not depend on the host's byte order.
std::string le32(std::uint32_t v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// The stated container length is always 0x01020304, far more than the bytes present, so cases that
// find the chunk show that this length is not consulted. Its four different bytes would also
// reveal a wrong order.
std::string container(std::uint32_t json_length, const std::string& type, const std::string& rest) {
  return "glTF" + le32(2) + le32(0x01020304) + le32(json_length) + type + rest;
}

TEST(GlbHeader, ReadsVersionAndLengthLittleEndianOnlyAfterTheMagic) {
  const std::optional<GlbHeader> header = read_glb_header(container(0, "JSON", ""));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->version, 2u);
  EXPECT_EQ(header->length, 0x01020304u);
  EXPECT_FALSE(read_glb_header("glTF" + le32(2) + "\x04\x03\x02"));  // one byte short
  // One letter in the wrong case is enough for a refusal.
  EXPECT_FALSE(read_glb_header("gltf" + le32(2) + le32(20)));
  EXPECT_FALSE(glb_stated_length("glTF"));
}

// The JSON chunk is handed on only when its whole stated length is there,
// whatever the container's own length says.
TEST(GlbHeader, FindsTheJsonChunkOnlyWhenItsStatedLengthLiesInside) {
  const struct {
    const char* name;
    std::string glb;
    std::optional<std::string> chunk;
  } cases[] = {
      {"exact", container(2, "JSON", "{}"), "{}"},
      {"followed by more", container(2, "JSON", "{}  BIN"), "{}"},
      {"empty chunk", container(0, "JSON", ""), ""},
      {"one byte past the end", container(3, "JSON", "{}"), std::nullopt},
      {"a length that wraps", container(0xFFFFFFFF, "JSON", "{}"), std::nullopt},
      {"binary chunk first", container(2, std::string("BIN\0", 4), "{}"), std::nullopt},
      {"chunk header cut short", container(2, "JS", ""), std::nullopt},
      {"no magic", "GLTF" + container(2, "JSON", "{}").substr(4), std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> chunk = glb_json_chunk(c.glb);
    // Copies the view into a string to compare it, keeping an empty chunk distinct from no chunk.
    EXPECT_EQ(chunk ? std::optional<std::string>(std::string(*chunk)) : std::nullopt, c.chunk) << c.name;
  }
}

TEST(GlbHeader, ReadsNoChunkHeaderThatEndsPastTheBytes) {
  const std::string glb = container(2, "JSON", "{}");
  EXPECT_EQ(read_glb_chunk_header(glb, 12)->type, "JSON");
  // The container is 12 + 8 + 2 = 22 bytes, so offset 15 leaves 7, one too few for a chunk header.
  EXPECT_FALSE(read_glb_chunk_header(glb, glb.size() - 7));
  // Offset 23 lies past the end, where the size minus the offset would wrap to a huge number.
  EXPECT_FALSE(read_glb_chunk_header(glb, glb.size() + 1));
}

}  // namespace
}  // namespace qv
