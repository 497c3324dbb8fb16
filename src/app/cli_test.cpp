/*
 * Runs parse_port over a table of texts, comparing the result with the port expected, or with
 * nullopt where the text must be refused.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct PortCase {
  const char* text;
  std::optional<std::uint16_t> port;
};

class ParsePort : public ::testing::TestWithParam<PortCase> {};

TEST_P(ParsePort, reads_plain_decimal_within_range) {
  EXPECT_EQ(parse_port(GetParam().text), GetParam().port) << GetParam().text;
}

// The pairs straddle the limits: 65535 passes and 65536 does not, "-0" is zero but "-1" is
// refused, and a blank before or after the digits is refused too.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParsePort,
    ::testing::Values(PortCase{"0", 0}, PortCase{"8783", 8783}, PortCase{"65535", 65535},
                      PortCase{"010", 10}, PortCase{"+80", 80}, PortCase{"-0", 0},
                      PortCase{"65536", std::nullopt}, PortCase{"-1", std::nullopt},
                      PortCase{"0x10", std::nullopt}, PortCase{"abc", std::nullopt},
                      PortCase{"", std::nullopt}, PortCase{"+", std::nullopt},
                      PortCase{" 80", std::nullopt}, PortCase{"80 ", std::nullopt},
                      PortCase{"99999999999999999999", std::nullopt}, PortCase{"1e3", std::nullopt}));

}  // namespace
}  // namespace qv
