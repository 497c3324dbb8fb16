#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Every non-overlapping occurrence, left to right; inserted text is not
// scanned again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// A path's components as the path libraries read it: a leading "/" is a
// component of its own, empty and "." parts drop out except a "." that
// starts a relative path.
std::vector<std::string> path_components(std::string_view path);

// A to Z become a to z; every other byte stays.
std::string ascii_lower(std::string_view text);

}  // namespace qv
