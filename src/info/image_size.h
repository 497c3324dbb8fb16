// The pixel size of an encoded texture, read from its header alone: `info`
// reports texture sizes without decoding a single pixel.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qv {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// PNG, JPEG, KTX2 and WebP; nullopt for anything else or a header cut short.
std::optional<PixelSize> image_pixel_size(std::string_view bytes);

}  // namespace qv
