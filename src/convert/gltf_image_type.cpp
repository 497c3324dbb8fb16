/*
 * Compares the leading bytes with fixed signatures; substr stops at the end of the data, so short
 * or empty input just fails to match and falls through to the empty string.
 */
#include "convert/gltf_image_type.h"

namespace qv {

std::string image_mime(std::string_view bytes) {
  if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (bytes.substr(0, 3) == "\xff\xd8\xff") return "image/jpeg";
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (bytes.substr(0, 12) == "\xabKTX 20\xbb\r\n\x1a\n") return "image/ktx2";
  return "";
}

bool gltf_image_mime(std::string_view mime) {
  return mime == "image/png" || mime == "image/jpeg" || mime == "image/webp" || mime == "image/ktx2";
}

}  // namespace qv
