/*
 * Builds small PNGs by hand from a signature and framed chunks, then checks which of them
 * `png_warning` finds a text in.
 */
#include "headless/png_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  // The length goes out high byte first, so the two bytes "xx" give 00 00 00 02.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xff);
  return out + type + data + std::string(4, '\0');  // the CRC is not checked
}

std::string text_chunk(const std::string& keyword, const std::string& text) {
  return chunk("tEXt", keyword + std::string(1, '\0') + text);
}

const std::string SIGNATURE = "\x89PNG\r\n\x1a\n";
const std::string HEADER = chunk("IHDR", std::string(13, '\1'));
const std::string END = chunk("IDAT", "xx") + chunk("IEND", "");

TEST(PngText, finds_the_named_text_before_the_pixels_and_nothing_else) {
  const std::string warned = SIGNATURE + HEADER + text_chunk("Software", "qv") +
                             text_chunk("Warning", "nothing of the model is drawn") + END;
  // The last two rows are cut short differently: 15 bytes after the header are enough for a frame,
  // so the huge length is what gets refused, while 5 bytes after the signature never enter the
  // loop.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {warned, "nothing of the model is drawn"},
      {SIGNATURE + HEADER + END, std::nullopt},
      {SIGNATURE + HEADER + text_chunk("Warnings", "no") + END, std::nullopt},
      {SIGNATURE + HEADER + chunk("IDAT", "xx") + text_chunk("Warning", "late"), std::nullopt},
      {"not a png at all", std::nullopt},
      // A length past the end of the bytes: cut short, never read beyond them.
      {SIGNATURE + HEADER + std::string("\x7f\xff\xff\xfftEXtWarning", 15), std::nullopt},
      {SIGNATURE + HEADER.substr(0, 5), std::nullopt},
  };
  for (const auto& [png, text] : cases) EXPECT_EQ(png_warning(png), text) << png.size();
}

}  // namespace
}  // namespace qv
