// The text `qorin-vistel parts` prints: one line a part, indented by its
// depth, with its box size in the unit measuring on the page uses.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "info/size_units.h"

namespace qv {

// `parts` is the "parts" array of /api/parts. Entries that do not have the
// members of one are skipped rather than trusted.
// In metres, a model whose numbers look like millimetres gets a last line
// that says so (info/size_units.h); with Millimetres each number
// is read as a millimetre.
// `how_to_read` ends the note: how the caller asks for millimetres.
std::string parts_text(const nlohmann::json& parts, SizeUnit unit = SizeUnit::Metres,
                       const char* how_to_read = "`--unit mm` reads them so");

// "60.00 × 40.00 × 11.50 mm": the box size of a part, with the unit and
// decimals of a model whose longest side is `longest` (metres, or with
// Millimetres the file's numbers read as millimetres).
std::string box_size_text(double width, double depth, double height, double longest,
                          SizeUnit unit = SizeUnit::Metres);

}  // namespace qv
