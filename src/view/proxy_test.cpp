#include "view/proxy.h"

#include <gtest/gtest.h>

#include "app/cli.h"

namespace qv {
namespace {

struct FillCase {
  const char* tmpl;
  std::uint16_t port;
  const char* url;
};

class FillProxyUrl : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillProxyUrl, replaces_every_placeholder_left_to_right) {
  EXPECT_EQ(fill_proxy_url(GetParam().tmpl, GetParam().port), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, FillProxyUrl,
    ::testing::Values(FillCase{"http://127.0.0.1:{{port}}/", 8783, "http://127.0.0.1:8783/"},
                      FillCase{"https://{{port}}.host/p/{{port}}/", 80, "https://80.host/p/80/"},
                      FillCase{"", 8783, ""},
                      FillCase{"https://host/{port}/{{ port }}/{{PORT}}", 1, "https://host/{port}/{{ port }}/{{PORT}}"},
                      FillCase{"{{{port}}}", 65535, "{65535}"},
                      FillCase{"{{port}}{{port}}", 0, "00"},
                      FillCase{"{{port}port}}", 7, "{{port}port}}"}));

struct PortCase {
  const char* text;
  std::optional<std::uint16_t> port;
};

class ParsePort : public ::testing::TestWithParam<PortCase> {};

TEST_P(ParsePort, reads_plain_decimal_within_range) {
  EXPECT_EQ(parse_port(GetParam().text), GetParam().port) << GetParam().text;
}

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
