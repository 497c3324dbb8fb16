/*
 * Weighs a requested picture by its area, filling in the default for a side left unset.
 */
#include "headless/snapshot_size.h"

#include <string>

namespace qv {

Status check_picture_size(std::optional<int> width, std::optional<int> height) {
  const long w = width.value_or(DEFAULT_PICTURE_WIDTH);
  const long h = height.value_or(DEFAULT_PICTURE_HEIGHT);
  // The budget itself passes: 4096 x 4096 is exactly 16,777,216, whereas 8192 x 8192 is
  // 67,108,864.
  if (w * h <= MAX_PICTURE_PIXELS) return Done{};
  return Error{"a picture of " + std::to_string(w) + "x" + std::to_string(h) +
               " is larger than the renderer is given to draw: at most 16,777,216 pixels (4096x4096, 8192x2048); "
               "ask for a smaller one"};
}

}  // namespace qv
