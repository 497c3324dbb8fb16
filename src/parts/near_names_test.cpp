/*
 * Checks which names are suggested and in what order, and that the refusal stays short and
 * readable. Tables of small boards cover the order of the tiers, while names of 10,000 characters
 * cover the bounded distance and the shortening.
 */
#include "parts/near_names.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct NearCase {
  const char* what;
  std::string wanted;
  std::vector<std::string> names;
  std::vector<std::string> near;
};

TEST(NearNames, same_name_in_another_case_then_containing_then_fewest_edits) {
  const std::vector<std::string> board = {"board", "R1", "R10", "C3", "U1", "U19", "J2", "u9"};
  // "U9" is one replacement from "U1" and one insertion from "U19", while "R1" needs two edits and
  // the bound is 1. "connector" allows 3 edits, but even "board" is four characters shorter.
  const NearCase cases[] = {
      {"a designator one digit off", "U9", {"R1", "U1", "U19", "C3"}, {"U1", "U19"}},
      {"case first, then names holding it, then edits", "u1", {"R1", "U10", "U1", "C3"}, {"U1", "U10", "R1"}},
      {"a name it holds", "board-top", board, {"board"}},
      {"closest first, ties in list order", "abcdef", {"abXdYf", "abcdeX", "abcdXf"}, {"abcdeX", "abcdXf", "abXdYf"}},
      {"nothing near", "connector", board, {}},
      {"at most five", "R", {"R1", "R2", "R3", "R4", "R5", "R6"}, {"R1", "R2", "R3", "R4", "R5"}},
  };
  for (const NearCase& c : cases) EXPECT_EQ(near_names(c.wanted, c.names), c.near) << c.what;
}

TEST(NearNames, long_names_a_few_edits_apart_are_found) {
  const std::string name(10000, 'x');
  std::string typo = name;
  // The odd letter sits in the middle, so the run of 9000 is not contained in the typo and every
  // name must pass the distance test. That run fails on length alone, and the name of z's is given
  // up after nine rows.
  typo[5000] = 'y';
  const std::vector<std::string> names = {std::string(9000, 'x'), name, std::string(10000, 'z')};
  EXPECT_EQ(near_names(typo, names), std::vector<std::string>{name});
}

TEST(UnknownPart, the_message_names_what_was_asked_and_near_names_as_json_strings) {
  EXPECT_EQ(unknown_part_message("U9", {"R1", "U1", "U19"}), R"(no part is named "U9"; did you mean "U1", "U19"?)");
  EXPECT_EQ(unknown_part_message("U9", {}), R"(no part is named "U9")");
  EXPECT_EQ(unknown_part_message("a\"b\nc", {"a\"b\nC"}), R"(no part is named "a\"b\nc"; did you mean "a\"b\nC"?)");
}

TEST(UnknownPart, stays_short_whatever_the_names) {
  const std::string huge(10000, 'Q');
  // Each name contains the wanted one, so all qualify, but cut to 45 bytes only four fit into the
  // message.
  const std::vector<std::string> names(6, huge + "Q");
  // Each of these bytes takes six once escaped, so a limit applied before escaping would let the
  // message grow.
  const std::string controls(200, '\x01');
  for (const std::string& wanted : {huge, controls}) {
    const std::string message = unknown_part_message(wanted, wanted == huge ? names : std::vector<std::string>{});
    EXPECT_LE(message.size(), 300u) << message;
    EXPECT_NE(message.find("...\""), std::string::npos) << message;
  }
  // Each dash is three bytes: one fits into 4, a second would make 6.
  EXPECT_EQ(quoted_name("\xe2\x80\x94\xe2\x80\x94\xe2\x80\x94", 4), "\"\xe2\x80\x94...\"") << "cut between characters";
}

}  // namespace
}  // namespace qv
