/*
 * Checks the printed table and its sizes against exact strings, so spacing, rounding and units are
 * all pinned down. Most cases go through parts_text with a small JSON array; the size table calls
 * box_size_text directly. Between them they cover nesting, the switch from millimetres to metres,
 * the note about millimetre numbers, odd names, very deep chains and malformed entries.
 */
#include "parts/parts_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qv {
namespace {

using nlohmann::json;

// The whole is 0.06 m long, hence two decimals even for the tiny pin. "      pin 1" is the widest
// label with a size, 11 columns, so "board" gets 6 spaces of padding and the 2 that part the
// columns.
TEST(PartsText, indents_by_depth_and_lines_sizes_up_in_the_unit_of_the_whole_model) {
  const json parts = json::parse(R"([
    {"name":"board","node":0,"parent":-1,"min":[-0.03,-0.02,0],"max":[0.03,0.02,0.0115]},
    {"name":"U1","node":1,"parent":0,"min":[0,0,0.0016],"max":[0.009,0.009,0.0027]},
    {"name":"pins","node":2,"parent":1,"min":null,"max":null},
    {"name":"pin 1","node":3,"parent":2,"min":[0,0,0],"max":[0.0005,0.0003,0.001]},
    {"name":"lid","node":4,"parent":-1,"min":null,"max":null}])");
  EXPECT_EQ(parts_text(parts),
            "board" + std::string(8, ' ') + "60.00 × 40.00 × 11.50 mm\n"
            "  U1" + std::string(9, ' ') + "9.00 × 9.00 × 1.10 mm\n"
            "    pins\n"
            "      pin 1  0.50 × 0.30 × 1.00 mm\n"
            "lid\n");
}

struct SizeCase {
  double w, d, h, longest;
  const char* text;
};

// Four significant digits of the model's own size, as the page measures:
// a sub-millimetre part of a 60 mm board is not 0 mm.
TEST(PartsText, sizes_read_as_the_page_measures) {
  // The rows sit around the limits of the rule: 0.999 is still millimetres with one decimal, while
  // 1 is metres with three. The 2.5 m row shows a thin side rounding to 0.002.
  const SizeCase cases[] = {
      {0.06, 0.04, 0.0115, 0.06, "60.00 × 40.00 × 11.50 mm"},
      {0.0005, 0.0003, 0.001, 0.06, "0.50 × 0.30 × 1.00 mm"},
      {0.0016, 0.0008, 0.0004, 0.1, "1.6 × 0.8 × 0.4 mm"},
      {0.005, 0.002, 0.001, 0.005, "5.000 × 2.000 × 1.000 mm"},
      {0.5, 0.25, 0.125, 0.999, "500.0 × 250.0 × 125.0 mm"},
      {2.5, 1, 0.0016, 2.5, "2.500 × 1.000 × 0.002 m"},
      {1, 1, 1, 1, "1.000 × 1.000 × 1.000 m"},
      {120, 30, 8, 120, "120.0 × 30.0 × 8.0 m"},
      {0, 0, 0, 0, "0.000 × 0.000 × 0.000 mm"},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(box_size_text(c.w, c.d, c.h, c.longest), c.text) << c.text;
}

// A board written in millimetre numbers: metres stay glTF's reading, the
// list says what the numbers look like, and --unit mm reads them so.
TEST(PartsText, a_board_in_millimetre_numbers_says_so_and_reads_in_millimetres_when_asked) {
  // The two boxes together are 60 long, so both readings print two decimals and differ only in the
  // unit and the note.
  const json parts = json::parse(R"([
    {"name":"PCB","node":0,"parent":-1,"min":[-30,-20,0],"max":[30,20,1.6]},
    {"name":"U1","node":1,"parent":-1,"min":[10,-5,1.6],"max":[20,5,5.6]}])");
  const std::string metres = parts_text(parts);
  EXPECT_TRUE(metres.starts_with("PCB  60.00 × 40.00 × 1.60 m\nU1   10.00 × 10.00 × 4.00 m\n"
                                 "note: its numbers look like millimetres"))
      << metres;
  // This text comes from the default how_to_read.
  EXPECT_NE(metres.find("`--unit mm`"), std::string::npos) << metres;
  EXPECT_EQ(parts_text(parts, SizeUnit::Millimetres), "PCB  60.00 × 40.00 × 1.60 mm\nU1   10.00 × 10.00 × 4.00 mm\n");
}

TEST(PartsText, names_with_control_characters_print_as_json_strings_and_deep_chains_stay_narrow) {
  json parts = json::array();
  parts.push_back({{"name", "two\nlines \"q\""}, {"parent", -1}, {"min", nullptr}, {"max", nullptr}});
  parts.push_back({{"name", "tab\there"}, {"parent", 0}, {"min", nullptr}, {"max", nullptr}});
  // Each part is the child of the one before, so part i lies at depth i and the last at 4999.
  for (int i = 2; i < 5000; ++i) parts.push_back({{"name", "n"}, {"parent", i - 1}, {"min", nullptr}, {"max", nullptr}});
  const std::string text = parts_text(parts);
  EXPECT_TRUE(text.starts_with("\"two\\nlines \\\"q\\\"\"\n  \"tab\\there\"\n")) << text.substr(0, 80);
  // A capped line takes at most 82 bytes here, about 410,000 in all; uncapped indents alone would
  // come to some 25 million.
  EXPECT_LT(text.size(), 5000u * 100) << "indent grew with depth";
  EXPECT_TRUE(text.ends_with(std::string(80, ' ') + "n\n"));
}

TEST(PartsText, entries_without_the_members_of_a_part_are_skipped) {
  // The first two entries have no name and vanish. "ok" keeps its line but loses its size, as its
  // min has two numbers, and parent 99 and parent "0" both make a root.
  const json parts = json::parse(R"([7, {"node":1}, {"name":"ok","parent":99,"min":[0,0],"max":[1,1,1]},
                                     {"name":"x","parent":"0","min":[0,0,0],"max":[0.001,0.002,0.003]}])");
  EXPECT_EQ(parts_text(parts), "ok\nx  1.000 × 2.000 × 3.000 mm\n");
  EXPECT_EQ(parts_text(json::object()), "");
}

}  // namespace
}  // namespace qv
