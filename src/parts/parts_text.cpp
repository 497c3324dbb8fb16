/*
 * Turns the JSON array of parts into an indented text table. A first pass reads each usable entry
 * into a Line, takes its depth from its parent's and grows one box around all the boxes found.
 * Printing has to wait for that pass: the longest side of the finished box sets the unit and
 * decimals shared by the sizes, and the label widths set the column where they start. Nothing is
 * kept between calls.
 */
#include "parts/parts_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace qv {
namespace {

using nlohmann::json;

// Deeper levels than this are drawn at its indent: a chain of thousands of
// nodes must not print megabytes of spaces.
constexpr std::size_t MAX_INDENT_LEVELS = 40;
// Sizes line up after names up to this wide; longer names push theirs on.
constexpr std::size_t MAX_NAME_COLUMN = 48;
// As the page measures: four significant digits of the model's own size.
constexpr int SIGNIFICANT = 4;
constexpr int MAX_DECIMALS = 6;

using Box = std::array<std::array<double, 3>, 2>;

// Exactly three numbers or nothing: null, a two-number array and a string in one place all give
// nullopt.
std::optional<std::array<double, 3>> point(const json& value) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  std::array<double, 3> p{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!value[i].is_number()) return std::nullopt;
    p[i] = value[i].get<double>();
  }
  return p;
}

std::optional<Box> box_of(const json& part) {
  // value() throws on anything but an object, so parts_text checks is_object first. A missing
  // corner reads as null, which point() turns down.
  const auto min = point(part.value("min", json()));
  const auto max = point(part.value("max", json()));
  if (!min || !max) return std::nullopt;
  return Box{*min, *max};
}

bool has_control_characters(const std::string& name) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and pass for
  // control characters.
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Characters, not bytes: what a terminal advances by for most names.
std::size_t columns(const std::string& text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

struct Line {
  std::string label;  // indent and name
  std::optional<Box> box;
};

}  // namespace

std::string box_size_text(double width, double depth, double height, double longest, SizeUnit unit) {
  const bool millimetres = unit == SizeUnit::Millimetres || longest < 1;
  const double per_metre = unit == SizeUnit::Millimetres ? 1 : millimetres ? 1000 : 1;
  const double size = longest * per_metre;
  // log10 of 0 is not finite, so a model without size takes magnitude 0 and prints three decimals.
  const int magnitude = size > 0 ? static_cast<int>(std::floor(std::log10(size))) : 0;
  // A longest side of 0.06 m is 60 mm: magnitude 1, so 4 - 1 - 1 = 2 decimals. At 12345 the result
  // would be -1, which is raised to 0.
  const int decimals = std::min(MAX_DECIMALS, std::max(0, SIGNIFICANT - 1 - magnitude));
  return fixed(width * per_metre, decimals) + " × " + fixed(depth * per_metre, decimals) + " × " +
         fixed(height * per_metre, decimals) + (millimetres ? " mm" : " m");
}

std::string parts_text(const json& parts, SizeUnit unit, const char* how_to_read) {
  if (!parts.is_array()) return "";
  std::vector<Line> lines;
  std::vector<std::size_t> depth;
  std::optional<Box> whole;
  for (const json& part : parts) {
    if (!part.is_object() || !part.contains("name") || !part["name"].is_string()) continue;
    const std::string name = part["name"].get<std::string>();
    const json parent = part.value("parent", json(-1));
    // Parents have to come before their children: a parent that is negative, not an integer or not
    // reached yet makes the entry a root.
    const std::size_t level =
        parent.is_number_integer() && parent.get<long long>() >= 0 && std::size_t(parent.get<long long>()) < depth.size()
            ? depth[std::size_t(parent.get<long long>())] + 1
            : 0;
    depth.push_back(level);
    const std::optional<Box> box = box_of(part);
    // Growing from the first box found, not from zeros, keeps the origin out of the whole unless a
    // part reaches it.
    if (box && !whole) whole = box;
    if (box) {
      for (int a = 0; a < 3; ++a) {
        (*whole)[0][a] = std::min((*whole)[0][a], (*box)[0][a]);
        (*whole)[1][a] = std::max((*whole)[1][a], (*box)[1][a]);
      }
    }
    const std::string shown = has_control_characters(name) ? json(name).dump() : name;
    lines.push_back({std::string(2 * std::min(level, MAX_INDENT_LEVELS), ' ') + shown, box});
  }
  double longest = 0;
  if (whole) {
    for (int a = 0; a < 3; ++a) longest = std::max(longest, (*whole)[1][a] - (*whole)[0][a]);
  }
  std::size_t column = 0;
  for (const Line& line : lines) {
    // Lines without a size do not widen the column.
    if (line.box) column = std::max(column, std::min(columns(line.label), MAX_NAME_COLUMN));
  }
  std::string out;
  for (const Line& line : lines) {
    out += line.label;
    if (line.box) {
      const auto& [min, max] = *line.box;
      const std::size_t width = columns(line.label);
      // The subtraction is unsigned, so a label wider than the column must not reach it.
      out += std::string(width < column ? column - width : 0, ' ') + "  " +
             box_size_text(max[0] - min[0], max[1] - min[1], max[2] - min[2], longest, unit);
    }
    out += "\n";
  }
  if (whole && unit == SizeUnit::Metres) {
    const std::array<double, 3> sides = {(*whole)[1][0] - (*whole)[0][0], (*whole)[1][1] - (*whole)[0][1],
                                         (*whole)[1][2] - (*whole)[0][2]};
    const std::string note = millimetres_note(sides, how_to_read);
    if (!note.empty()) out += "note: " + note + "\n";
  }
  return out;
}

}  // namespace qv
