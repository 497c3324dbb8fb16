// How large a picture may be asked for. A picture is drawn into a target of
// its own size, smoothed into a second one on a software renderer, read
// back and encoded: at 8192 x 8192 that is over a gigabyte in the browser's
// GPU process for one picture, which a GPU short of memory, or llvmpipe on
// a loaded machine, answers by losing its context, and every later picture
// of that page fails. The budget keeps each buffer at 64 MB.
#pragma once

#include <optional>

#include "platform/result.h"

namespace qv {

inline constexpr long MAX_PICTURE_PIXELS = 4096L * 4096L;

// Refuses a size over the budget, naming it; an unset side is the page's
// default for a model (1280 x 800).
Status check_picture_size(std::optional<int> width, std::optional<int> height);

}  // namespace qv
