/*
 * Checks how many bytes sent_length lets through, by pairing the first bytes of a file with a file
 * size and the length expected for them.
 */
#include "view/previewed_file.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Twelve bytes: magic, a version of 2, then the length with its lowest byte first, so 2000 becomes
// D0 07 00 00.
std::string header(std::uint32_t declared, std::string_view magic = "glTF") {
  std::string bytes(magic);
  // The explicit count keeps the three NULs, at which a plain C string would end.
  bytes += std::string("\x02\0\0\0", 4);
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((declared >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(SentLength, is_what_a_binary_gltf_declares_when_the_file_holds_more_and_the_file_otherwise) {
  struct Case {
    std::string what;
    std::string first_bytes;
    std::uint64_t file_size;
    std::uint64_t sent;
  };
  const Case cases[] = {
      {"bytes past the model", header(2000), 1u << 30, 2000},
      {"exactly the model", header(2000), 2000, 2000},
      {"a model still being written", header(5000), 2000, 2000},
      {"a declared length shorter than the header", header(4), 2000, 2000},
      {"not a binary glTF", header(20, "glTf"), 2000, 2000},
      {"shorter than a header", "glTF", 4, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(sent_length(c.first_bytes, c.file_size), c.sent) << c.what;
}

}  // namespace
}  // namespace qv
