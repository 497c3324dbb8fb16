#pragma once

#include <string>
#include <string_view>

namespace qv {

// Standard alphabet, "=" padding.
std::string base64_encode(std::string_view bytes);

}  // namespace qv
