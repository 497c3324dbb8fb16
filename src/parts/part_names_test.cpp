/*
 * Runs unique_names on small name lists, each paired with the exact output expected, and on 5000
 * copies of one name. Order matters throughout, since a suffix depends on which names came before.
 */
#include "parts/part_names.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

struct UniqueCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> unique;
};

TEST(PartNames, repeats_are_numbered_in_walk_order_counting_on_past_names_already_used) {
  const UniqueCase cases[] = {
      {"distinct names stay", {"R1", "C3", "U1"}, {"R1", "C3", "U1"}},
      {"second and third get (2) and (3)", {"R1", "R1", "R1"}, {"R1", "R1 (2)", "R1 (3)"}},
      {"a name that looks numbered is skipped", {"A", "A (2)", "A"}, {"A", "A (2)", "A (3)"}},
      {"a numbered name met later is numbered itself", {"A", "A", "A (2)"}, {"A", "A (2)", "A (2) (2)"}},
      {"two names repeat side by side", {"a", "b", "a", "b", "a"}, {"a", "b", "a (2)", "b (2)", "a (3)"}},
      {"case is part of the name", {"u1", "U1"}, {"u1", "U1"}},
  };
  for (const UniqueCase& c : cases) EXPECT_EQ(unique_names(c.names), c.unique) << c.what;
}

TEST(PartNames, thousands_of_one_name_all_come_out_distinct) {
  const std::vector<std::string> names = unique_names(std::vector<std::string>(5000, "via"));
  EXPECT_EQ(names[1], "via (2)");
  // The first copy keeps its name and the k-th gets (k), so index 1 is (2) and the last is (5000).
  EXPECT_EQ(names.back(), "via (5000)");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

}  // namespace
}  // namespace qv
