/*
 * Splits a list of views and derives a file name for each by text search alone, without touching
 * the file system.
 */
#include "headless/snapshot_file.h"

namespace qv {

std::vector<std::string> split_views(const std::string& views) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = views.find(',', start);
    // For the last name comma is npos, and substr cuts the huge count at the end. "top," gives
    // "top" and "", and an empty list gives one empty view.
    out.push_back(views.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

std::string picture_path(const std::string& out, const std::string& view, bool several) {
  if (!several) return out;
  const std::size_t slash = out.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = out.rfind('.');
  // A name whose only dot is its first character (".png") has no extension.
  const bool has_extension = dot != std::string::npos && dot > name_start;
  // In "a.b/c" the dot at 1 lies before name_start 4, so view "top" gives "a.b/c-top".
  if (!has_extension) return out + "-" + view;
  return out.substr(0, dot) + "-" + view + out.substr(dot);
}

}  // namespace qv
