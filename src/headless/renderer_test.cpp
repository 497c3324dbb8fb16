/*
 * Pins how the renderer setting is parsed and how the renderer a page reports is judged against
 * it. The first test covers the setting's text alone. The second puts every row of a table through
 * four functions, so that their answers for one pairing of setting and report are held together.
 * The two constants are sample reports, one from Mesa's llvmpipe and one from SwiftShader.
 */
#include "headless/renderer.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr const char* LLVMPIPE = "ANGLE (Mesa/X.org, llvmpipe (LLVM 15.0.6 256 bits), OpenGL ES 3.2)";
constexpr const char* SWIFTSHADER =
    "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)";

TEST(RendererSetting, takes_the_three_names_and_empty_and_refuses_the_rest_naming_them) {
  EXPECT_EQ(parse_renderer_setting("").value(), RendererSetting::Auto);
  EXPECT_EQ(parse_renderer_setting("auto").value(), RendererSetting::Auto);
  EXPECT_EQ(parse_renderer_setting("gl").value(), RendererSetting::Gl);
  EXPECT_EQ(parse_renderer_setting("swiftshader").value(), RendererSetting::SwiftShader);
  // Matching is exact: case counts, and a leading space is not trimmed.
  for (const char* bad : {"GL", "egl", " gl", "software"}) {
    const Result<RendererSetting> parsed = parse_renderer_setting(bad);
    // Ends the test on a value that parsed, since error() is read next.
    ASSERT_FALSE(parsed) << bad;
    EXPECT_NE(parsed.error().find("auto, gl or swiftshader"), std::string::npos) << parsed.error();
  }
}

// What the page reported, against each setting: its name, whether a forced
// gl counts as drawn, whether auto starts the browser again on SwiftShader,
// and whether it says it fell back.
TEST(RendererReport, names_the_renderer_and_judges_it_by_the_setting) {
  struct Row {
    RendererSetting setting;
    std::string reported;
    std::string name;
    // False only under Gl, for SwiftShader or an empty report; the other two settings accept an
    // empty one.
    bool accepted;
    // True only for Auto with nothing reported; Auto that already reports SwiftShader is not
    // started again.
    bool again;
    // True only for Auto on SwiftShader; under the SwiftShader setting the same report is what was
    // asked for.
    bool notice;
  };
  for (const Row& row : std::vector<Row>{
           {RendererSetting::Auto, LLVMPIPE, std::string("gl (") + LLVMPIPE + ")", true, false, false},
           {RendererSetting::Auto, SWIFTSHADER, "swiftshader", true, false, true},
           {RendererSetting::Auto, "", "none", true, true, false},
           {RendererSetting::Gl, LLVMPIPE, std::string("gl (") + LLVMPIPE + ")", true, false, false},
           {RendererSetting::Gl, SWIFTSHADER, "swiftshader", false, false, false},
           {RendererSetting::Gl, "", "none", false, false, false},
           {RendererSetting::SwiftShader, SWIFTSHADER, "swiftshader", true, false, false},
           {RendererSetting::SwiftShader, "", "none", true, false, false},
       }) {
    EXPECT_EQ(renderer_name(row.reported), row.name);
    EXPECT_EQ(check_renderer(row.setting, row.reported).ok(), row.accepted) << row.reported;
    EXPECT_EQ(start_again_on_swiftshader(row.setting, row.reported), row.again) << row.reported;
    EXPECT_EQ(renderer_notice(row.setting, row.reported).has_value(), row.notice) << row.reported;
  }
}

}  // namespace
}  // namespace qv
