/*
 * Checks the port's substitution in a URL template over a table of cases, each run as a test of
 * its own.
 */
#include "view/proxy.h"

#include <gtest/gtest.h>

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

// Only the exact text {{port}} counts, so other spacing, case or brace counts stay as written. In
// {{{port}}} the match starts at the second brace, leaving one on each side.
INSTANTIATE_TEST_SUITE_P(
    Templates, FillProxyUrl,
    ::testing::Values(FillCase{"http://127.0.0.1:{{port}}/", 8783, "http://127.0.0.1:8783/"},
                      FillCase{"https://{{port}}.host/p/{{port}}/", 80, "https://80.host/p/80/"},
                      FillCase{"", 8783, ""},
                      FillCase{"https://host/{port}/{{ port }}/{{PORT}}", 1, "https://host/{port}/{{ port }}/{{PORT}}"},
                      FillCase{"{{{port}}}", 65535, "{65535}"},
                      FillCase{"{{port}}{{port}}", 0, "00"},
                      FillCase{"{{port}port}}", 7, "{{port}port}}"}));

}  // namespace
}  // namespace qv
