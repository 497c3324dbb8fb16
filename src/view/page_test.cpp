/*
 * Pins down how titles are escaped and in what order placeholders are filled.
 */
#include "view/page.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PageFilling, escapes_the_title_once_with_the_ampersand_first) {
  EXPECT_EQ(html_escape("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;'&lt;/a&gt;");
  // Text that already looks escaped is escaped again, so the page shows it literally.
  EXPECT_EQ(html_escape("&lt;"), "&amp;lt;");
  EXPECT_EQ(html_escape("plain ä"), "plain ä");
}

TEST(PageFilling, fills_every_placeholder_and_scans_text_put_in_earlier) {
  const std::string tmpl = "<title>__TITLE__</title><h1>__TITLE__</h1>z=__APPLY_ZUP__ v__VERSION__";
  EXPECT_EQ(fill_page(tmpl, "a<b", true),
            "<title>a&lt;b</title><h1>a&lt;b</h1>z=true v0.1.0");
  // The title lands first, then its own placeholders are replaced like the template's.
  EXPECT_EQ(fill_page(tmpl, "__VERSION__ __APPLY_ZUP__", false),
            "<title>0.1.0 false</title><h1>0.1.0 false</h1>z=false v0.1.0");
}

}  // namespace
}  // namespace qv
