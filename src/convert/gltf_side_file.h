// The one rule for files a model names beside itself (a .gltf's buffers and
// images, an OBJ's .mtl, a texture): only a regular file inside the model's
// own folder is read, so a model cannot make the preview read anything else.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace qv {

// `relative` is a path as the model wrote it, already percent-decoded. The
// result is the real path of the file; the error says why it is refused
// ("leads out of the model's folder", "not found"...).
Result<std::filesystem::path> side_file(const std::filesystem::path& folder, std::string_view relative);

// Whether `path` is, after every link is followed, a file inside `folder`.
bool within_folder(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace qv
