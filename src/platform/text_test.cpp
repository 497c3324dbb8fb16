/*
 * Runs escape_controls over pairs of raw and expected text, then checks that the line-keeping
 * variant still escapes ESC.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(EscapeControls, writes_every_control_character_as_an_escape_and_leaves_the_rest) {
  // The explicit length 8 keeps the NUL and what follows it in the string. The last two cases hold
  // bytes that resemble C1 controls but must come through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"board.glb", "board.glb"},
      {"m\x1b[31mred\x07.glb", "m\\x1b[31mred\\x07.glb"},
      {"two\nlines\ttab\rback", "two\\nlines\\ttab\\rback"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b and \xc2\x85", "c1 \\u009b and \\u0085"},
      {"kept: \xc2\xa0 é ✓ \\x1b", "kept: \xc2\xa0 é ✓ \\x1b"},
      {"invalid \xff\xc2", "invalid \xff\xc2"},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(escape_controls(raw), shown) << shown;
  EXPECT_EQ(escape_controls_keeping_lines("a\nb\tc\x1b"), "a\nb\tc\\x1b");
}

}  // namespace
}  // namespace qv
