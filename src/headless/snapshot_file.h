// The file names of a snapshot's pictures, one a view.
#pragma once

#include <string>
#include <vector>

namespace qv {

// "top,front" -> {"top", "front"}.
std::vector<std::string> split_views(const std::string& views);

// Where the picture of `view` goes: OUT itself for a single view, else
// OUT with "-VIEW" before its extension (shots/b.png -> shots/b-top.png).
std::string picture_path(const std::string& out, const std::string& view, bool several);

}  // namespace qv
