/*
 * Checks the two bounds on incoming messages: the length of a line, through LineReader fed block
 * by block, and the nesting depth, through nests_deeper_than. The line cases use a limit of ten
 * bytes so that they stay readable.
 */
#include "mcp/transport_line.h"

#include <gtest/gtest.h>

namespace qv::mcp {
namespace {

// Calls rest() after the last block, as the end of the stream does, so an unfinished line is
// collected too.
std::vector<MessageLine> lines_of(LineReader& reader, const std::vector<std::string>& blocks) {
  std::vector<MessageLine> out;
  for (const std::string& block : blocks) reader.feed(block, [&](MessageLine line) { out.push_back(std::move(line)); });
  if (std::optional<MessageLine> last = reader.rest()) out.push_back(std::move(*last));
  return out;
}

// Blocks split lines anywhere; a line over the limit is marked and dropped
// however many blocks it spans, and the lines after it are whole.
TEST(LineReader, splits_blocks_into_lines_and_skips_a_line_over_the_limit) {
  struct Row {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::pair<std::string, bool>> lines;  // text, too long
  };
  const std::vector<Row> rows = {
      {"one block, two lines, CRLF", {"{\"a\":1}\r\n{\"b\":2}\n"}, {{"{\"a\":1}", false}, {"{\"b\":2}", false}}},
      {"a line over three blocks", {"{\"a\"", ":1", "}\n"}, {{"{\"a\":1}", false}}},
      {"exactly the limit", {"0123456789\n"}, {{"0123456789", false}}},
      {"one over, then a good line", {"0123456789X\nok\n"}, {{"", true}, {"ok", false}}},
      {"too long across blocks, its end in a later one", {"012345", "6789012", "345", "\nok\n"}, {{"", true}, {"ok", false}}},
      {"a last line without its newline", {"ping"}, {{"ping", false}}},
      {"a too long last line without its newline", {"01234567890123"}, {{"", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LineReader reader(10);
    const std::vector<MessageLine> got = lines_of(reader, row.blocks);
    // Stops the test on a mismatch, since the loop below indexes both lists by the same count.
    ASSERT_EQ(got.size(), row.lines.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, row.lines[i].first);
      EXPECT_EQ(got[i].too_long, row.lines[i].second);
    }
  }
}

TEST(Nesting, counts_arrays_and_objects_but_not_brackets_in_strings) {
  // One object and two arrays make depth 3, which is allowed; the next line adds a fourth level.
  EXPECT_FALSE(nests_deeper_than(R"({"a":[[1]]})", 3));
  EXPECT_TRUE(nests_deeper_than(R"({"a":[[[1]]]})", 3));
  // The escaped quote must not end the string, or the four brackets after it would count.
  EXPECT_FALSE(nests_deeper_than(R"({"a":"[[[[[[\"[[[["})", 3));
  EXPECT_TRUE(nests_deeper_than(std::string(100000, '[') + std::string(100000, ']'), MAX_NESTING));
}

}  // namespace
}  // namespace qv::mcp
