#include "app/printers.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Printers, colour_only_the_prefix_and_only_when_asked) {
  EXPECT_EQ(ok_line("done \x1b[36mx\x1b[0m", false), "OK: done \x1b[36mx\x1b[0m\n");
  EXPECT_EQ(ok_line("done", true), "\x1b[1m\x1b[32mOK:\x1b[0m done\n");
  EXPECT_EQ(error_line("bad", false), "ERROR: bad\n");
  EXPECT_EQ(error_line("bad", true), "\x1b[1m\x1b[31mERROR:\x1b[0m bad\n");
  EXPECT_EQ(hint_line("try", false), "Hint: try\n");
  EXPECT_EQ(hint_line("try", true), "\x1b[33mHint:\x1b[0m try\n");
}

// A file name or a preview's reply inside a status line used to reach the
// terminal raw: a title change, a recolour, a carriage return over the line.
TEST(Printers, pass_their_own_colour_sequences_and_escape_every_other_control) {
  const std::pair<std::string, std::string> cases[] = {
      {"via :8780  \x1b[2m{\"ok\":true}\x1b[0m", "via :8780  \x1b[2m{\"ok\":true}\x1b[0m"},
      {"stopped \x1b]0;pwned\x07 on :8780", "stopped \\x1b]0;pwned\\x07 on :8780"},
      {"a\rOK: forged", "a\\rOK: forged"},
      {"csi \xc2\x9b" "31m here", "csi \\u009b31m here"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\x1b[0m"},
      {"completions failed: line one\nline two\n", "completions failed: line one\nline two\n"},
      {"größe ✓", "größe ✓"},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(error_line(message, false), "ERROR: " + shown + "\n") << shown;
}

}  // namespace
}  // namespace qv
