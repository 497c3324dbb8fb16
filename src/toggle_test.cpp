/*
 * Checks the parsing of on/off words and the percent-encoding of toggle names on fixed inputs,
 * with no preview running.
 */
#include "toggle.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ToggleWords, on_true_one_and_yes_in_any_case_switch_on) {
  for (const char* on : {"on", "On", "TRUE", "Yes", "1", "true"}) EXPECT_TRUE(parse_on(on)) << on;
  for (const char* off : {"off", "0", "disable", " on", "", "no", "false", "2"}) {
    EXPECT_FALSE(parse_on(off)) << off;
  }
}

TEST(ToggleWords, names_travel_percent_encoded_byte_by_byte) {
  EXPECT_EQ(encode_query_value("bottom-light"), "bottom-light");
  EXPECT_EQ(encode_query_value("bottom light"), "bottom%20light");
  // These two bytes are one character in UTF-8; each gets its own escape, since encoding works on
  // bytes.
  EXPECT_EQ(encode_query_value("\xC3\xA4"), "%C3%A4");
  EXPECT_EQ(encode_query_value("a&b=c~d_e.f"), "a%26b%3Dc~d_e.f");
  EXPECT_EQ(encode_query_value(""), "");
}

}  // namespace
}  // namespace qv
