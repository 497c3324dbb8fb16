/*
 * Pins down how a picture's file name is built from OUT and a view, and how a list of views is cut
 * at commas.
 */
#include "headless/snapshot_file.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PicturePath, one_view_keeps_the_name_several_get_the_view_before_the_extension) {
  struct Row {
    std::string out, view;
    bool several;
    std::string expected;
  };
  // Dots that start no extension are the edge cases: one in a directory name and one that begins
  // the file name both leave the view at the very end.
  for (const Row& row : std::vector<Row>{
           {"out.png", "top", false, "out.png"},
           {"out.png", "top", true, "out-top.png"},
           {"shots/board.v2.png", "iso", true, "shots/board.v2-iso.png"},
           {"shots.d/board", "front", true, "shots.d/board-front"},
           {".png", "left", true, ".png-left"},
       }) {
    EXPECT_EQ(picture_path(row.out, row.view, row.several), row.expected) << row.out;
  }
}

TEST(SplitViews, splits_at_commas) {
  EXPECT_EQ(split_views("iso"), std::vector<std::string>{"iso"});
  EXPECT_EQ(split_views("top,front,iso"), (std::vector<std::string>{"top", "front", "iso"}));
}

}  // namespace
}  // namespace qv
