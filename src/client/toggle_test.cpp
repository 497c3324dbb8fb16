/*
 * Checks the word, encoding and refusal helpers on plain strings, then sends real toggles to a
 * private preview started on a model in a temporary folder. That last test covers the whole path,
 * from the query post_toggle builds to the refusal it reads out of the reply.
 */
#include "client/toggle.h"

#include <gtest/gtest.h>

#include "../tests/glb_fixture.h"
#include "../tests/support.h"
#include "headless/private_preview.h"

namespace qv {
namespace {

TEST(ToggleWords, on_and_off_words_in_any_case_and_nothing_else) {
  for (const char* on : {"on", "On", "TRUE", "Yes", "1", "true"}) EXPECT_EQ(parse_on(on), true) << on;
  for (const char* off : {"off", "OFF", "0", "no", "False", "false"}) EXPECT_EQ(parse_on(off), false) << off;
  // A typo used to switch the item off and report success.
  for (const char* neither : {"maybe", "onn", "disable", " on", "", "2", "of"}) {
    // parse_on compares whole words and trims nothing, so " on" with its space and the cut-off
    // "of" are both unknown.
    EXPECT_EQ(parse_on(neither), std::nullopt) << neither;
  }
}

TEST(ToggleWords, names_travel_percent_encoded_byte_by_byte) {
  EXPECT_EQ(encode_query_value("bottom-light"), "bottom-light");
  EXPECT_EQ(encode_query_value("bottom light"), "bottom%20light");
  // One character of two UTF-8 bytes becomes two escapes, since the encoder works on bytes, not
  // characters.
  EXPECT_EQ(encode_query_value("\xC3\xA4"), "%C3%A4");
  EXPECT_EQ(encode_query_value("a&b=c~d_e.f"), "a%26b%3Dc~d_e.f");
  EXPECT_EQ(encode_query_value(""), "");
}

TEST(ToggleReplies, a_refusal_is_an_object_whose_ok_is_false) {
  // The second and third cases have no error text to show (none at all, then a number), so the
  // whole body stands in for it. From the fourth on, "ok" is true, not a boolean, absent, or not
  // in a top-level object.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"error":"unknown toggle: frobnicate","ok":false})", "unknown toggle: frobnicate"},
      {R"({"ok":false})", R"({"ok":false})"},
      {R"({"error":3,"ok":false})", R"({"error":3,"ok":false})"},
      {R"({"name":"axes","ok":true,"on":false,"seq":1})", std::nullopt},
      {R"({"ok":"false","error":"x"})", std::nullopt},
      {R"({"ok":0,"error":"x"})", std::nullopt},
      {R"({"error":"no ok member"})", std::nullopt},
      {R"([{"ok":false}])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, refusal] : cases) EXPECT_EQ(refusal_in(body), refusal) << body;
}

TEST(ToggleRequest, returns_the_state_the_preview_took_or_its_refusal) {
  const test::TempDir dir;
  const std::string path = (dir.path / "board.glb").string();
  test::write_text(path, test::parts_board());
  const Result<PrivatePreview> preview = start_private_preview(path, dir.path.string(), false);
  ASSERT_TRUE(preview) << preview.error();
  const std::uint16_t port = preview.value().port;

  const Result<ToggleReply> taken = post_toggle(port, "axes", false);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(taken.value().body, R"({"name":"axes","ok":true,"on":false,"seq":1})");
  const Result<ToggleReply> refused = post_toggle(port, "lasers", true);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("lasers"), std::string::npos) << refused.error();
  // With no file and a port other than 0, preview_port only checks the socket's owner, which is
  // this user, and hands the port back without a scan.
  EXPECT_EQ(preview_port(port, std::nullopt).value(), port);
}

}  // namespace
}  // namespace qv
