// The pixel size a PNG declares in its header chunk, which always comes first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "info/image_size.h"

namespace qv {

// nullopt for bytes that are no PNG.
std::optional<PixelSize> png_pixel_size(std::string_view png);

// "1280x800", or "?x?" for bytes that are no PNG.
std::string describe_png_size(std::string_view png);

}  // namespace qv
