/*
 * Refuses a bad name by its text first, then resolves folder and file to real paths and compares
 * those. The order matters: the text checks need no disk, and the comparison means something only
 * once links are resolved.
 */
#include "convert/gltf_side_file.h"

#include <system_error>

namespace qv {
namespace {

// Whole segments are compared, so "..x" passes, while "a/../b" is refused although it would stay
// inside.
bool climbs_out(std::string_view relative) {
  // Both separators count: a Windows-made file writes "..\\x", and a name
  // holding a backslash is no business of a model's on any system.
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Goes part by part, so "/m/model2/x" is not inside "/m/model" as a plain text prefix would
// suggest. The folder itself doesn't count as inside. Both paths must already be canonical.
bool within(const std::filesystem::path& folder, const std::filesystem::path& file) {
  auto f = folder.begin();
  auto p = file.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (p == file.end() || *f != *p) return false;
  }
  return p != file.end();
}

}  // namespace

Result<std::filesystem::path> side_file(const std::filesystem::path& folder, std::string_view relative) {
  if (relative.empty()) return Error{"an empty name"};
  if (relative.find('\0') != std::string_view::npos) return Error{"a name holding a NUL byte"};
  if (relative.front() == '/' || relative.front() == '\\') return Error{"an absolute path, outside the model's folder"};
  if (climbs_out(relative)) return Error{"a path that leads out of the model's folder"};
  std::error_code ec;
  const std::filesystem::path real_folder = std::filesystem::canonical(folder, ec);
  if (ec) return Error{"the model's folder cannot be read (" + ec.message() + ")"};
  // canonical fails on a path that doesn't exist, so a missing file ends here.
  const std::filesystem::path real = std::filesystem::canonical(real_folder / std::filesystem::path(relative), ec);
  if (ec) return Error{"not found beside the model"};
  // A link may still lead elsewhere: what counts is where it ends.
  if (!within(real_folder, real)) return Error{"a link that leads out of the model's folder"};
  if (!std::filesystem::is_regular_file(real, ec)) return Error{"not a regular file"};
  return real;
}

bool within_folder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path real_folder = std::filesystem::canonical(folder, ec);
  if (ec) return false;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  return !ec && within(real_folder, real);
}

}  // namespace qv
