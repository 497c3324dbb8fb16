/*
 * Checks the query grammar through a parameter table and compares the state and manifest bodies
 * byte for byte. Exact strings mean that a new, renamed or reordered member fails here.
 */
#include "view/toggles.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// nullopt stands for a key that never appeared, which differs from an empty name or a false value.
struct QueryCase {
  const char* query;
  std::optional<std::string> name;
  std::optional<bool> on;
};

class ToggleQueryGrammar : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ToggleQueryGrammar, reads_name_verbatim_and_on_as_true_or_one) {
  const ToggleQuery q = parse_toggle_query(GetParam().query);
  EXPECT_EQ(q.name, GetParam().name) << GetParam().query;
  EXPECT_EQ(q.on, GetParam().on) << GetParam().query;
}

// Percent escapes stay undecoded, keys are case-sensitive, and the last duplicate wins. Only the
// first '=' splits a pair, so "on=true=1" has the value "true=1" and reads as false.
INSTANTIATE_TEST_SUITE_P(
    Queries, ToggleQueryGrammar,
    ::testing::Values(QueryCase{"name=axes&on=true", "axes", true},
                      QueryCase{"on=1&name=axes", "axes", true},
                      QueryCase{"name=axes&on", "axes", false},
                      QueryCase{"name=axes&on=", "axes", false},
                      QueryCase{"name=axes&on=TRUE", "axes", false},
                      QueryCase{"name=axes&on=yes", "axes", false},
                      QueryCase{"name=a&name=ground&on=0", "ground", false},
                      QueryCase{"name=bottom%2Dlight&on=1", "bottom%2Dlight", true},
                      QueryCase{"name=a=b&on=true=1", "a=b", false},
                      QueryCase{"&&name=&on=1&", "", true},
                      QueryCase{"Name=axes&ON=1", std::nullopt, std::nullopt},
                      QueryCase{"", std::nullopt, std::nullopt}));

TEST(ToggleState, starts_with_four_items_in_byte_order_and_seq_zero) {
  EXPECT_EQ(state_json(initial_toggles(), ViewState{}),
            R"({"seq":0,"toggles":{"axes":true,"bottom-light":false,"ground":true,"measure":false},)"
            R"("view":{"hidden":[],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null}})");
}

TEST(Manifest, lists_seven_members_in_byte_order_with_paths_made_valid_utf8) {
  // The lone \xff byte is not valid UTF-8, while the quotes and backslashes need JSON escaping.
  PreviewContext c{"dir/\xff.glb", "https://x/\"q\"\\.glb", "t\"\\", initial_toggles(), SourceKind::Glb, false};
  // Raw strings keep escapes literally, so the three bytes of the replacement character sit in an
  // ordinary literal between them.
  EXPECT_EQ(manifest_json(c),
            R"({"applyZup":false,"contentUrl":"model.glb","kind":"glb","localPath":"dir/)"
            "\xEF\xBF\xBD"
            R"(.glb","source":"https://x/\"q\"\\.glb","title":"t\"\\","version":"0.1.0"})");
  // The kind field alone decides here: file_path still ends in ".glb".
  c.kind = SourceKind::Svg;
  EXPECT_NE(manifest_json(c).find(R"("contentUrl":"image.svg","kind":"svg")"), std::string::npos);
}

}  // namespace
}  // namespace qv
