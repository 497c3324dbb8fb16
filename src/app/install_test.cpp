/*
 * Pins the rules install relies on: which wiki origins are accepted, where the skill document lies
 * below an origin, when fetched text counts as blank, and how paths are joined. The cases call the
 * helpers directly with literal inputs and share no state, so they need no network, home directory
 * or environment variables. Most are tables or pairs in which a new rule becomes one more row.
 */
#include "app/install.h"

#include <gtest/gtest.h>

#include "skill/skill_source.h"

namespace qv {
namespace {

TEST(WikiOrigin, accepts_https_anywhere_and_plain_http_only_on_loopback) {
  struct Case {
    const char* text;
    bool accepted;
    bool https;
  };
  const Case cases[] = {
      {"https://wiki.example.org", true, true},
      {"https://wiki.example.org:8443", true, true},
      {"HTTPS://Wiki.Example.org", true, true},
      {"https://[2001:db8::1]:443", true, true},
      {"http://127.0.0.1:8080", true, false},
      {"http://127.9.8.7", true, false},
      {"http://localhost:9", true, false},
      {"http://LOCALHOST", true, false},
      {"http://[::1]:8080", true, false},
      {"http://wiki.example.org", false, false},
      {"http://128.0.0.1", false, false},
      {"http://127.0.0.1.evil.example", false, false},
      {"http://127.0.0.256", false, false},
      {"http://localhost.example", false, false},
      {"http://[::2]", false, false},
      {"https://wiki.example.org/", false, true},
      {"https://wiki.example.org/wiki", false, true},
      {"https://wiki.example.org?x", false, true},
      {"https://user@wiki.example.org", false, true},
      {"https://127.0.0.1@evil.example", false, true},
      {"https://wiki.example.org:", false, true},
      {"https://wiki.example.org:0", false, true},
      {"https://wiki.example.org:65536", false, true},
      {"https://wiki.example.org:80x", false, true},
      {"https://", false, true},
      {"https://[]", false, true},
      {"ftp://wiki.example.org", false, true},
      {"wiki.example.org", false, true},
  };
  for (const Case& c : cases) {
    const Result<WikiOrigin> origin = parse_wiki_origin(c.text);
    ASSERT_EQ(origin.ok(), c.accepted) << c.text;
    if (!origin) continue;
    EXPECT_EQ(origin.value().origin, c.text);
    EXPECT_EQ(origin.value().https, c.https) << c.text;
  }
}

TEST(WikiOrigin, names_the_skill_source_below_the_origin) {
  EXPECT_EQ(skill_source_url({"https://wiki.example.org:8443", true}),
            "https://wiki.example.org:8443/api/v1/pages/app/qorin-vistel/skill_source");
}

// install_skill leaves an existing SKILL.md alone when the fetched text is blank, so this line
// between blank and not blank decides whether a file is overwritten. One visible character among
// spaces is enough to make text count.
TEST(SkillText, is_blank_only_for_unicode_white_space) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {" \t\n\r\v\f", true},
      {"\xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf"
       "\xe2\x81\x9f\xe3\x80\x80",
       true},
      {" x ", false},
      {"\xe2\x80\x8b", false},  // zero width space is not white space
      {"\xef\xbb\xbf", false},  // nor is the byte order mark
      {"\xef\xbf\xbd", false},
  };
  for (const auto& [text, blank] : cases) EXPECT_EQ(is_blank(text), blank) << text;
}

TEST(InstallPaths, join_with_one_separator_and_follow_the_bash_completion_loader) {
  EXPECT_EQ(join_path("/home/u", ".claude"), "/home/u/.claude");
  EXPECT_EQ(join_path("/home/u/", ".claude"), "/home/u/.claude");
  // The root already ends in the separator, so a second one would give //.claude.
  EXPECT_EQ(join_path("/", ".claude"), "/.claude");
  EXPECT_EQ(join_path("", ".claude"), ".claude");

  // The first variable is returned as it stands, while the other two bases get a bash-completion
  // directory added: /xdg/ becomes /xdg/bash-completion.
  EXPECT_EQ(bash_completion_user_dir("/bc", "/xdg", "/home/u"), "/bc");
  EXPECT_EQ(bash_completion_user_dir("", "/xdg/", "/home/u"), "/xdg/bash-completion");
  EXPECT_EQ(bash_completion_user_dir(nullptr, "", "/home/u"), "/home/u/.local/share/bash-completion");
  EXPECT_EQ(bash_completion_user_dir(nullptr, nullptr, "/home/u/"),
            "/home/u/.local/share/bash-completion");
}

}  // namespace
}  // namespace qv
