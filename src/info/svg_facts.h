// What an SVG drawing says about its size, read by the rules the SVG page
// applies, and how many elements it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

struct SvgFacts {
  std::uint64_t file_bytes = 0;
  std::optional<std::string> width_attribute;  // as written; absent when the root has none
  std::optional<std::string> height_attribute;
  std::optional<std::string> view_box;
  std::optional<double> width;   // the size the page draws at zoom 1, in CSS pixels
  std::optional<double> height;
  std::uint64_t elements = 0;    // every element, the root included
};

// The longest leading run of digits and points as a decimal ("12.5mm" 12.5,
// "auto" nothing), as the page reads width and height.
std::optional<double> svg_length(std::string_view value);
// One of the viewBox's four numbers (2 width, 3 height) when it is positive.
std::optional<double> view_box_part(std::string_view view_box, int index);
// The page's info line for a size.
std::string svg_size_line(const SvgFacts& facts);

Result<SvgFacts> read_svg_facts(std::string_view bytes);

}  // namespace qv
