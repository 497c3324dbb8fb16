// KiCad's VRML as OCCT's reader takes it: its library's files carry lines of
// hundreds of kilobytes (one coordinate list a line) and ambientIntensity
// values above 1, both of which the reader refuses.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Lines longer than `longest` are broken after a comma; ambientIntensity
// values above 1 are written as 1.
std::string readable_vrml(std::string_view text, std::size_t longest = 8000);

// KiCad writes its models in its own unit, 0.1 inch; plain VRML is in metres.
bool is_kicad_vrml(std::string_view text);

}  // namespace qv
