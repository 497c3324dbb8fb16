/*
 * Builds the JSON line from the written pictures, reading each pixel size from the PNG bytes;
 * where none can be read, width and height are null and the picture stays listed.
 */
#include "headless/snapshot_json.h"

#include <nlohmann/json.hpp>

#include "headless/png_header.h"
#include "platform/utf8.h"

namespace qv {

std::string snapshot_json(const std::vector<WrittenPicture>& pictures, const std::optional<std::string>& renderer) {
  nlohmann::json list = nlohmann::json::array();
  for (const WrittenPicture& picture : pictures) {
    const std::optional<PixelSize> size = png_pixel_size(picture.png);
    list.push_back({{"bytes", picture.png.size()},
                    {"height", size ? nlohmann::json(size->height) : nlohmann::json(nullptr)},
                    {"path", utf8_lossy(picture.path)},
                    {"view", picture.view},
                    {"width", size ? nlohmann::json(size->width) : nlohmann::json(nullptr)}});
  }
  const nlohmann::json body = {{"pictures", list},
                               {"renderer", renderer ? nlohmann::json(utf8_lossy(*renderer)) : nlohmann::json(nullptr)}};
  // dump() without an indent stays on one line. It throws on invalid UTF-8, which is why path and
  // renderer go through utf8_lossy first.
  return body.dump() + "\n";
}

}  // namespace qv
