#include "info/size_units.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

TEST(SizeUnits, only_a_flat_model_of_a_size_ordinary_in_millimetres_looks_written_in_them) {
  struct Row {
    std::array<double, 3> sides;
    bool millimetres;
  };
  for (const Row& row : std::vector<Row>{
           {{60, 40, 5.6}, true},        // a board
           {{0.06, 0.04, 0.0056}, false}, // the same board in metres
           {{30, 20, 12}, false},        // a house: not flat
           {{2.5, 1, 0.002}, false},     // a sheet of plywood in metres
           {{4000, 3000, 10}, false},    // a field
       }) {
    EXPECT_EQ(looks_like_millimetres(row.sides), row.millimetres) << row.sides[0];
  }
}

}  // namespace
}  // namespace qv
