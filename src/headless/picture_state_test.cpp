// What a picture of a file shows, as options give it and as the preview's
// pages are told it.
#include "headless/picture_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../tests/glb_fixture.h"
#include "../tests/support.h"

namespace qv {
namespace {

// Each row feeds one text to the parser. Rows with an empty `error` must parse to the given axis,
// place and flip; the others must be refused with a message holding that fragment, so the wording
// around it may change freely.
TEST(SectionText, reads_axis_place_and_flip_and_refuses_the_rest_plainly) {
  struct Row {
    const char* text;
    const char* axis;
    double at;
    bool flip;
    const char* error;  // empty: read
  };
  for (const Row& row : std::vector<Row>{
           {"z:0.5", "z", 0.5, false, ""},
           {"x:0:flip", "x", 0, true, ""},
           {"y:1", "y", 1, false, ""},
           {"off", "off", 0.5, false, ""},
           {"q:0.5", "", 0, false, "axis 'q' is not x, y or z"},
           {"z:1.5", "", 0, false, "'1.5' is not a fraction 0 to 1"},
           {"z:half", "", 0, false, "'half' is not a fraction"},
           {"z:0.5:up", "", 0, false, "AXIS:AT[:flip]"},
           {"z", "", 0, false, "AXIS:AT[:flip]"},
       }) {
    const Result<Section> read = parse_section_text(row.text);
    // The last column picks the branch: in a refused row such as "z:1.5" the axis, place and flip
    // columns are fillers that nothing compares.
    if (*row.error == '\0') {
      ASSERT_TRUE(read) << row.text << ": " << read.error();
      EXPECT_EQ(read.value().axis, row.axis) << row.text;
      // Exact equality is fine here because 0, 0.5 and 1 have exact binary forms; a row with 0.1
      // would depend on how the text is rounded.
      EXPECT_EQ(read.value().at, row.at) << row.text;
      EXPECT_EQ(read.value().flip, row.flip) << row.text;
    } else {
      ASSERT_FALSE(read) << row.text;
      EXPECT_NE(read.error().find(row.error), std::string::npos) << read.error();
    }
  }
}

TEST(PictureState, travels_to_the_kept_renderer_and_back_whole) {
  PictureState state;
  // The second name holds a space and double quotes, so it survives only if the JSON text escapes
  // them.
  state.isolate = std::vector<std::string>{"U1", "C \"4\""};
  // A set but empty list differs from an unset one: comparing the optionals below fails if the
  // trip turns it into nullopt, which would mean "keep what is hidden now".
  state.hide = std::vector<std::string>{};
  state.section = Section{.axis = "z", .at = 0.25, .at_mm = std::nullopt, .flip = true};
  state.ground = false;
  state.kicad = true;
  // Dumping to text and parsing again takes the state through the form a request line has, rather
  // than handing over the JSON object in memory.
  const Result<PictureState> back = picture_state_from_json(nlohmann::json::parse(picture_state_json(state).dump()));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value().isolate, state.isolate);
  EXPECT_EQ(back.value().hide, state.hide);
  EXPECT_EQ(back.value().section->at, 0.25);
  EXPECT_TRUE(back.value().section->flip);
  // A fraction alone: a coordinate read from nowhere would cut at 0 mm.
  EXPECT_FALSE(back.value().section->at_mm);
  EXPECT_EQ(back.value().ground, false);
  EXPECT_TRUE(back.value().kicad);
  // A number where a part name belongs is refused.
  EXPECT_FALSE(picture_state_from_json(nlohmann::json::parse(R"({"isolate":[1]})")));
}

// A later call of the kept renderer must not show what an earlier one asked.
TEST(PictureState, a_whole_state_replaces_the_last_and_an_unknown_name_changes_nothing) {
  SharedContext shared;
  const test::TempDir dir;
  shared.context.file_path = (dir.path / "board.glb").string();
  // The board is written to disk because part names are checked against the model's own parts, so
  // the context needs a real file to name them from.
  test::write_text(shared.context.file_path, test::parts_board());
  shared.context.toggles = initial_toggles();

  PictureState first;
  first.isolate = std::vector<std::string>{"U1"};
  first.section = Section{.axis = "z", .at = 0.5, .at_mm = std::nullopt, .flip = false};
  first.ground = false;
  ASSERT_TRUE(apply_picture_state(shared, whole_picture_state(first)));
  EXPECT_EQ(shared.context.view.isolated, std::vector<std::string>{"U1"});
  EXPECT_FALSE(shared.context.toggles.items["ground"]);

  // Nothing is asked for here, yet the isolation, the section and the ground all go back to their
  // defaults. That comes from `whole_picture_state`, which fills in each unset aspect; a bare
  // `PictureState{}` would keep what the first call set.
  ASSERT_TRUE(apply_picture_state(shared, whole_picture_state(PictureState{})));
  EXPECT_TRUE(shared.context.view.isolated.empty());
  EXPECT_EQ(shared.context.view.section.axis, "off");
  EXPECT_TRUE(shared.context.toggles.items["ground"]);

  // This state is applied without `whole_picture_state`, so only `hide` is set. "lid" stands ahead
  // of the refused "U9", and the hidden list must still be empty afterwards: no name is stored
  // before the whole list has passed.
  PictureState wrong;
  wrong.hide = std::vector<std::string>{"lid", "U9"};
  const Status refused = apply_picture_state(shared, wrong);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("no part is named \"U9\""), std::string::npos) << refused.error();
  EXPECT_TRUE(shared.context.view.hidden.empty());
}

}  // namespace
}  // namespace qv
