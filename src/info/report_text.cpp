/*
 * Lays out the facts as text, a padded label and a value on each main line, with indented lines
 * for single textures and problems. glb_text() and svg_text() join the parts in display order. The
 * helpers for bounds, textures, problems and offline use return whole lines with their newlines,
 * or nothing, so they can simply be strung together. Text goes through escape_controls() once:
 * inside line(), or by a direct call where an indented line is built without it.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "info/report.h"
#include "platform/text.h"

#include "info/size_units.h"

namespace qv {
namespace {

// Six significant digits: enough to read a size, short enough to scan.
std::string number(double value, int digits = 6) {
  // With 17 digits, the most asked for here, the longest double takes 24 characters, sign and
  // exponent included.
  char buffer[40];
  // -0.0 equals 0 as well, so it prints as "0" and not "-0".
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value == 0 ? 0.0 : value);
  return buffer;
}

// The fewest digits from six with which `low` and `high`, as printed, still
// lie their distance apart (within a hundredth of it): a model far from the
// origin (a survey's coordinates) is not shown with min equal to max.
int digits_telling_apart(double low, double high) {
  // From 1000000 to 1000001.5 the span is 1.5. Six digits print both as 1e+06, a distance of 0;
  // seven give 1000000 and 1000002, off by 0.5; eight give the exact 1.5, so 8 is returned.
  const double span = high - low;
  int digits = 6;
  // 17 digits bring any double back exactly, so more could not help. A flat axis has a span of 0
  // and stays at six.
  while (digits < 17 && span > 0 &&
         std::abs(std::strtod(number(high, digits).c_str(), nullptr) -
                  std::strtod(number(low, digits).c_str(), nullptr) - span) > span / 100) {
    ++digits;
  }
  return digits;
}

std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Goes from the right so that earlier insertions do not shift later positions: 1234567 becomes
  // 1234,567 and then 1,234,567. `at` is signed because a number of one or two digits makes it
  // negative at once.
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
  return digits;
}

// The exact count is always given, and the scaled one only follows it: 1536 reads "1,536 bytes
// (1.5 KiB)".
std::string bytes(std::uint64_t count) {
  std::string out = grouped(count) + (count == 1 ? " byte" : " bytes");
  char scaled[32];
  if (count >= 1024 * 1024) {
    std::snprintf(scaled, sizeof scaled, " (%.1f MiB)", double(count) / (1024.0 * 1024.0));
    return out + scaled;
  }
  if (count >= 1024) {
    std::snprintf(scaled, sizeof scaled, " (%.1f KiB)", double(count) / 1024.0);
    return out + scaled;
  }
  return out;
}

// Every value that reaches the terminal passes here or through
// escape_controls: names, the generator and messages come from the file.
std::string line(const std::string& label, const std::string& value) {
  std::string padded = label + ":";
  // Values start after 21 characters. The longest label used here, "extensions required:", takes
  // 20 and so keeps one space; a longer one would still get its space but push its value to the
  // right.
  padded.resize(std::max<std::size_t>(padded.size() + 1, 21), ' ');
  return padded + escape_controls(value) + "\n";
}

// Does not escape its values; the callers hand the joined text to line(), which does.
std::string list(const std::vector<std::string>& values) {
  if (values.empty()) return "none";
  std::string out;
  for (const std::string& value : values) out += (out.empty() ? "" : ", ") + value;
  return out;
}

// Built without line(), so the name and type are escaped here one by one.
std::string texture_line(std::size_t index, const TextureFact& t) {
  std::string out = "  #" + std::to_string(index);
  if (!t.name.empty()) out += " \"" + escape_controls(t.name) + "\"";
  out += " " + (t.mime_type.empty() ? std::string("image") : escape_controls(t.mime_type));
  // Both sides must be known; one alone counts as an unknown size.
  out += t.width && t.height ? " " + std::to_string(*t.width) + " × " + std::to_string(*t.height)
                             : std::string(" size unknown");
  if (t.external) return out + ", outside file (not read)\n";
  // A byte count of 0 is left out instead of being shown as a size.
  return out + (t.bytes ? ", " + bytes(t.bytes) : std::string()) + "\n";
}

std::string unit_line(const std::array<double, 3>& size) {
  const std::string note = millimetres_note(size, "`--unit mm` reads them so");
  // An empty note means there is nothing to point out, and then no line is printed at all.
  return note.empty() ? "" : line("units", note);
}

std::string bounds_lines(const GlbFacts& f, bool millimetres) {
  if (!f.bounds) return line("bounds", "none (" + f.no_bounds_reason + ")");
  const Bounds& box = *f.bounds;
  const std::array<double, 3> size = {box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]};
  // The model page may turn a Y-up model to stand Z-up; these are the file's numbers.
  std::string min = "(", max = "(";
  for (int axis = 0; axis < 3; ++axis) {
    // Chosen for each axis apart, so a large offset along x does not lengthen the numbers for y
    // and z.
    const int digits = digits_telling_apart(box.min[axis], box.max[axis]);
    min += (axis ? ", " : "") + number(box.min[axis], digits);
    max += (axis ? ", " : "") + number(box.max[axis], digits);
  }
  // The size is taken from the full doubles and not from the printed corners, so six digits are
  // enough for it. The units hint is left out once the numbers are read as millimetres, since it
  // suggests just that option.
  return line("bounds min", min + ")") + line("bounds max", max + ")") +
         line("size", number(size[0]) + " × " + number(size[1]) + " × " + number(size[2]) +
                          (millimetres ? " mm (the numbers read as millimetres)" : "")) +
         (millimetres ? "" : unit_line(size)) +
         line("frame", "the file's own axes (glTF: +Y is up), not turned as the viewer may turn them");
}

std::string problem_lines(const std::vector<Problem>& problems) {
  if (problems.empty()) return line("problems", "none");
  std::string out = line("problems", grouped(problems.size()));
  for (const Problem& problem : problems) {
    out += (problem.severity == Severity::Error ? "  error: " : "  warning: ") + escape_controls(problem.message) + "\n";
  }
  return out;
}

std::string offline_lines(const std::vector<std::string>& problems) {
  if (problems.empty()) return line("offline", "yes: the viewer needs nothing from another host");
  std::string out = line("offline", "no");
  for (const std::string& problem : problems) out += "  " + escape_controls(problem) + "\n";
  return out;
}

}  // namespace

std::string glb_text(const std::string& path, const GlbFacts& f, bool millimetres) {
  std::string out = line("file", path) + line("file size", bytes(f.file_bytes)) +
                    line("glTF version", f.version.empty() ? "(not given)" : f.version) +
                    line("generator", f.generator.empty() ? "(not given)" : f.generator) +
                    line("scenes", grouped(f.scenes)) + line("nodes", grouped(f.nodes)) +
                    line("meshes", grouped(f.meshes)) + line("primitives", grouped(f.primitives)) +
                    line("vertices", grouped(f.vertices)) + line("triangles", grouped(f.triangles)) +
                    line("drawn vertices", grouped(f.drawn_vertices)) +
                    line("drawn triangles", grouped(f.drawn_triangles) + " (a mesh counts once per node drawing it)") +
                    line("materials", grouped(f.materials)) +
                    line("textures", grouped(f.textures.size()));
  // The lines follow the count in array order, so the number after # is the texture's index in the
  // facts, from 0.
  for (std::size_t i = 0; i < f.textures.size(); ++i) out += texture_line(i, f.textures[i]);
  out += line("animations", grouped(f.animations)) + bounds_lines(f, millimetres) +
         line("extensions used", list(f.extensions_used)) +
         line("extensions required", list(f.extensions_required)) + offline_lines(f.offline_problems) +
         problem_lines(f.problems);
  return out;
}

std::string svg_text(const std::string& path, const SvgFacts& f) {
  const auto shown = [](const std::optional<std::string>& value) {
    // The quotes tell an attribute that is there but empty, shown as "", from one that is missing,
    // shown as (none).
    return value ? "\"" + *value + "\"" : std::string("(none)");
  };
  const auto size = [](const std::optional<double>& value) {
    return value ? number(*value) : std::string("unknown");
  };
  // Width and height are filled in separately, so a drawing may read "300 × unknown".
  return line("file", path) + line("file size", bytes(f.file_bytes)) +
         line("width attribute", shown(f.width_attribute)) +
         line("height attribute", shown(f.height_attribute)) + line("viewBox", shown(f.view_box)) +
         line("drawn size", size(f.width) + " × " + size(f.height) + " CSS pixels at 100%") +
         line("info line", svg_size_line(f)) + line("elements", grouped(f.elements));
}

}  // namespace qv
