// What every model-format converter promises: read one source file, write one
// self-contained .glb (metres, +Y up as glTF says; the page turns Z-up files
// upright itself only under --kicad, so converters of Z-up formats rotate),
// and say what the source was.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qv {

struct ConversionFacts {
  std::string format;                 // "STEP", "IGES", "BREP", "VRML", "STL", "glTF"...
  std::string source_unit;            // "mm", "m", "inch"...; empty when the file names none
  std::vector<std::string> problems;  // what was dropped or guessed, one plain line each
};

// Called with a short step name ("reading STEP", "meshing", "writing") as work moves on.
using ConversionStep = std::function<void(std::string_view step)>;

// Reads `source`, writes the .glb to `glb_out` (a new file the caller removes on failure).
using Converter = Status (*)(const std::filesystem::path& source,
                             const std::filesystem::path& glb_out, ConversionFacts& facts,
                             const ConversionStep& step);

}  // namespace qv
