// What kind of image a file is, by its first bytes rather than its name:
// the type a .glb's image must declare.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// "image/png", "image/jpeg", "image/webp", "image/ktx2"; empty for others.
std::string image_mime(std::string_view bytes);

// The image types a glTF can carry at all (PNG and JPEG, and WebP and KTX2
// through their extensions).
bool gltf_image_mime(std::string_view mime);

}  // namespace qv
