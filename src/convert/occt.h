// The converters built on Open CASCADE: B-rep formats read into an XCAF
// document (names, colours, layers, the assembly tree), meshed, and written
// as one .glb; KiCad's VRML read as the triangles it already is.
#pragma once

#include "convert/converter.h"

namespace qv {

Status convert_step(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step);
Status convert_iges(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step);
Status convert_brep(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step);
Status convert_vrml(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step);

}  // namespace qv
