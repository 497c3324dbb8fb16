// The mesh settings of the B-rep converters; they shape the result, so the
// conversion cache's key carries them.
#pragma once

#include <string_view>

namespace qv {

inline constexpr double RELATIVE_DEFLECTION = 0.001;  // of the model's box diagonal
inline constexpr double ANGULAR_DEFLECTION = 0.5;      // radians
inline constexpr std::string_view MESH_SETTINGS_TAG = "d0.001-a0.5";

}  // namespace qv
