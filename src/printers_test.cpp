/*
 * Pins the exact bytes of the status lines: escape codes wrap the prefix alone, and codes inside a
 * message pass through even when colour is off.
 */
#include "printers.h"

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

}  // namespace
}  // namespace qv
