#pragma once

#include <string>
#include <string_view>

namespace qv {

// Every non-overlapping occurrence, left to right; inserted text is not
// scanned again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace qv
