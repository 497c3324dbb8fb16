/*
 * Pins the pixel budget at its exact edge and the full text of the refusal.
 */
#include "headless/snapshot_size.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PictureSize, sizes_past_the_budget_are_refused_naming_it) {
  EXPECT_TRUE(check_picture_size(std::nullopt, std::nullopt));
  EXPECT_TRUE(check_picture_size(4096, 4096));
  EXPECT_TRUE(check_picture_size(8192, 2048));
  // 6,553,600 pixels: the area is what counts, not the longer side.
  EXPECT_TRUE(check_picture_size(8192, std::nullopt)) << "8192 x the default 800";
  const Status refused = check_picture_size(8192, 8192);
  ASSERT_FALSE(refused);
  // Compared whole, so a change of wording must be made here too.
  EXPECT_EQ(refused.error(),
            "a picture of 8192x8192 is larger than the renderer is given to draw: at most 16,777,216 pixels "
            "(4096x4096, 8192x2048); ask for a smaller one");
}

}  // namespace
}  // namespace qv
