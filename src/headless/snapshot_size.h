// How large a picture may be asked for. A picture is drawn into a target of
// its own size, smoothed into a second one on a software renderer, read
// back and encoded, all in the browser's GPU process: on llvmpipe it held
// 618 MB for 1280 x 800 and 1,174 MB for 4096 x 4096, some 33 bytes a
// pixel, so 8192 x 8192 asks for over 2 GB more, which a GPU short of
// memory, or llvmpipe on a loaded machine, answers by losing its context,
// and every later picture of that page fails. The budget is 4096 x 4096.
#pragma once

#include <optional>

#include "platform/result.h"
#include "protocol.h"  // MAX_PICTURE_PIXELS: 4096 x 4096

namespace qv {

// Refuses a size over the budget, naming it; an unset side is the page's
// default for a model (1280 x 800).
Status check_picture_size(std::optional<int> width, std::optional<int> height);

}  // namespace qv
