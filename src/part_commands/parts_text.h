// The text `qorin-vistel parts` prints: one line a part, indented by its
// depth, with its box size in the unit measuring on the page uses.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qv {

// `parts` is the "parts" array of /api/parts. Entries that do not have the
// members of one are skipped rather than trusted.
std::string parts_text(const nlohmann::json& parts);

// "60.00 × 40.00 × 11.50 mm": the box size of a part, with the unit and
// decimals of a model whose longest side is `longest` metres.
std::string box_size_text(double width, double depth, double height, double longest);

}  // namespace qv
