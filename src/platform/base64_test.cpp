/*
 * Checks base64_encode with final groups of one, two and three bytes, empty input, and bytes that
 * yield "+" and "/".
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Base64, pads_the_last_group_as_the_standard_alphabet_does) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode("\xfb\xff\xbf"), "+/+/");
}

}  // namespace
}  // namespace qv
