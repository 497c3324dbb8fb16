// The unit a 3MF names on its model (<model unit="inch">), which assimp's
// reader does not apply. A 3MF is a ZIP archive; only the opening of the
// model part is unpacked to find it.
#pragma once

#include <filesystem>
#include <string>

namespace qv {

// "micron", "millimeter", "centimeter", "inch", "foot" or "meter" as the
// file writes it; empty when it names none or cannot be read (the format's
// default is the millimetre).
std::string three_mf_unit(const std::filesystem::path& source);

// Metres per unit of a 3MF unit name; the millimetre for anything else.
double three_mf_metres(const std::string& unit);

}  // namespace qv
