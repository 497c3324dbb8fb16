/*
 * Feeds models held as strings through read_parts and compares what comes out with the expected
 * list, mostly by way of parts_json so that the serialised form is checked too. The cases cover
 * world boxes as filed and as turned upright, deep and cyclic scenes, awkward names, and input
 * that cannot be read. One last check goes through read_parts_file with a path that does not
 * exist.
 */
#include "parts/part_list.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../tests/glb_fixture.h"

namespace qv {
namespace {

using nlohmann::json;

// json::parse throws on malformed text, so a list that does not serialise to valid JSON fails the
// test here.
json listed(const std::string& glb, bool apply_zup) { return json::parse(parts_json(read_parts(glb, apply_zup))); }

// What the board fixture lists, boxes in the file's own frame.
const char* const BOARD_AS_FILED = R"j({"parts":[
  {"name":"board","node":0,"parent":-1,"min":[-1,0,-2],"max":[11,5,3]},
  {"name":"U1","node":1,"parent":0,"min":[9,0,0],"max":[11,5,3]},
  {"name":"chip","node":2,"parent":0,"min":[-1,0,-2],"max":[1,5,1]},
  {"name":"node 3","node":3,"parent":0,"min":[-1,0,0],"max":[1,5,3]},
  {"name":"U1 (2)","node":4,"parent":3,"min":null,"max":null},
  {"name":"U1 (2) (2)","node":5,"parent":4,"min":null,"max":null},
  {"name":"lid","node":6,"parent":-1,"min":null,"max":null}]})j";

TEST(PartList, names_parents_and_boxes_of_every_node_in_walk_order_each_once) {
  // json objects compare by key and numbers by value, so neither member order nor -1 against -1.0
  // matters; the order of the parts does.
  EXPECT_EQ(listed(test::parts_board(), false), json::parse(BOARD_AS_FILED));
}

// The page stands a Y-up model upright: the file's +Y is the scene's +Z and
// its +Z the scene's -Y, so a box must turn with it or a section at z 0.5
// cuts where the page shows nothing.
TEST(PartList, boxes_are_in_the_upright_frame_the_page_shows_unless_the_model_is_taken_as_it_is) {
  const json upright = listed(test::parts_board(), true);
  // (x, y, z) becomes (x, -z, y): the filed z range -2 to 3 turns into y -3 to 2, its ends
  // swapped, and the filed y range 0 to 5 becomes z.
  EXPECT_EQ(upright["parts"][0]["min"], json::parse("[-1,-3,0]"));
  EXPECT_EQ(upright["parts"][0]["max"], json::parse("[11,2,5]"));
  EXPECT_EQ(upright["parts"][2]["min"], json::parse("[-1,-1,0]"));
  EXPECT_EQ(upright["parts"][2]["max"], json::parse("[1,2,5]"));
  EXPECT_EQ(upright["parts"][4]["min"], nullptr);
  const json filed = json::parse(BOARD_AS_FILED);
  for (std::size_t i = 0; i < filed["parts"].size(); ++i) {
    EXPECT_EQ(upright["parts"][i]["name"], filed["parts"][i]["name"]);
    EXPECT_EQ(upright["parts"][i]["parent"], filed["parts"][i]["parent"]);
  }
}

TEST(PartList, a_chain_thousands_of_levels_deep_is_listed_without_recursion) {
  constexpr int DEPTH = 5000;
  std::string nodes = "[";
  // Nodes 0 to 4998 each add 1 along x, and only node 4999 has a mesh.
  for (int i = 0; i < DEPTH - 1; ++i) nodes += R"({"translation":[1,0,0],"children":[)" + std::to_string(i + 1) + "]},";
  nodes += R"({"mesh":1}])";
  const json parts = listed(test::triangle_model("[0]", nodes), false)["parts"];
  ASSERT_EQ(parts.size(), std::size_t(DEPTH));
  EXPECT_EQ(parts.back()["parent"], DEPTH - 2);
  EXPECT_EQ(parts.back()["name"], "node 4999");
  // The leaf's box, moved 4999 m, reaches the root.
  EXPECT_EQ(parts[0]["min"], json::parse("[4998,0,0]"));
  // The mesh spans x -1 to 1, so 4999 moves put it at 4998 to 5000.
  EXPECT_EQ(parts[0]["max"], json::parse("[5000,5,3]"));
}

TEST(PartList, names_with_quotes_newlines_and_ten_thousand_characters_come_back_whole) {
  const std::string long_name(10000, 'R');
  // In the raw literal \" and \n are JSON escapes, so the first name itself holds real quotes and
  // a line break.
  const std::string nodes = R"([{"name":"say \"hi\"\n<b>x</b>"},{"name":")" + long_name + R"("},{"name":""}])";
  const json parts = listed(test::triangle_model("[0,1,2]", nodes), true)["parts"];
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0]["name"], "say \"hi\"\n<b>x</b>");
  EXPECT_EQ(parts[1]["name"], long_name);
  EXPECT_EQ(parts[2]["name"], "node 2");
}

TEST(PartList, odd_scenes_list_what_the_page_would_open) {
  const struct {
    const char* what;
    std::string glb;
    std::vector<std::string> names;
  } cases[] = {
      {"a cycle lists each node once", test::triangle_model("[0]", R"([{"children":[1]},{"children":[0]}])"),
       {"node 0", "node 1"}},
      {"a child index that names nothing is left out", test::triangle_model("[0]", R"([{"children":[7]}])"),
       {"node 0"}},
      {"nodes outside the opening scene are not parts",
       test::triangle_model("[1]", R"([{"name":"spare"},{"name":"shown"}])"), {"shown"}},
  };
  for (const auto& c : cases) {
    const PartList list = read_parts(c.glb, true);
    std::vector<std::string> names;
    for (const Part& part : list.parts) names.push_back(part.name);
    EXPECT_EQ(names, c.names) << c.what;
    // read_parts sets an error only when the load fails, so an odd scene that loads leaves it
    // unset.
    EXPECT_EQ(list.error, "") << c.what;
  }
}

TEST(PartList, a_model_that_cannot_be_read_is_an_empty_list_with_the_reason) {
  const struct {
    const char* what;
    std::string glb;
    const char* reason;
  } cases[] = {
      {"not a glb", "hello, world", "not a binary glTF"},
      {"JSON that does not parse", test::glb_container("{\"asset\":"), ""},
  };
  for (const auto& c : cases) {
    const json body = listed(c.glb, true);
    EXPECT_EQ(body["parts"], json::array()) << c.what;
    // Stops here when the key is absent: reading a missing key would make a null, and get on a
    // null throws.
    ASSERT_TRUE(body.contains("error")) << c.what;
    EXPECT_NE(body["error"].get<std::string>().find(c.reason), std::string::npos) << c.what << ": " << body["error"];
    EXPECT_FALSE(body["error"].get<std::string>().empty());
  }
  // read_parts_file passes on the file reader's own words, and those must name the path.
  const PartList missing = read_parts_file("/nonexistent/board.glb", true);
  EXPECT_TRUE(missing.parts.empty());
  EXPECT_NE(missing.error.find("/nonexistent/board.glb"), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace qv
