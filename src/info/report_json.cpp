/*
 * Turns the facts about a model or a drawing into one line of compact JSON. glb_json() and
 * svg_json() put the object together, and the helpers before them build its nested parts. Names,
 * paths and messages go through text() first, because dump() throws on a string that is not valid
 * UTF-8. A value that is not known is written as null instead of being dropped, so a reader finds
 * the same members for every file of a kind.
 */
#include <nlohmann/json.hpp>

#include "info/report.h"

#include "info/size_units.h"
#include "platform/utf8.h"

namespace qv {
namespace {

using nlohmann::json;

// Texts from the file may hold any bytes; the JSON carries them as UTF-8
// with bad sequences replaced, like every other JSON the program writes.
std::string text(const std::string& value) { return utf8_lossy(value); }

// Both arms are wrapped in json so that the conditional has one type.
json optional_number(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }
json optional_text(const std::optional<std::string>& value) { return value ? json(text(*value)) : json(nullptr); }

json texts(const std::vector<std::string>& values) {
  // Started as an array on purpose: a default json is null, and an empty list would then print as
  // null instead of [].
  json list = json::array();
  for (const std::string& value : values) list.push_back(text(value));
  return list;
}

json textures(const std::vector<TextureFact>& facts) {
  json list = json::array();
  for (const TextureFact& fact : facts) {
    // Width and height become null each on its own, so a reader must test both.
    list.push_back({{"name", text(fact.name)},
                    {"mimeType", text(fact.mime_type)},
                    {"width", fact.width ? json(*fact.width) : json(nullptr)},
                    {"height", fact.height ? json(*fact.height) : json(nullptr)},
                    {"bytes", fact.bytes},
                    {"external", fact.external}});
  }
  return list;
}

// "unit" says how the numbers are read; "millimetreNumbers" whether they
// look like millimetres written into glTF's metres.
json bounds(const std::optional<Bounds>& box, bool millimetres) {
  // nullptr converts to JSON null: a model without bounds still has the member.
  if (!box) return nullptr;
  // Binds by position, so it relies on Bounds declaring min before max; the other order would swap
  // them without a compile error.
  const auto& [min, max] = *box;
  const std::array<double, 3> size = {max[0] - min[0], max[1] - min[1], max[2] - min[2]};
  // The unit is a label only and no number is scaled: from 200 to 1200 gives a size of 1000 under
  // "mm" and "m" alike. millimetreNumbers is worked out from the size whichever unit was asked
  // for.
  return {{"min", {min[0], min[1], min[2]}},
          {"max", {max[0], max[1], max[2]}},
          {"size", size},
          {"unit", millimetres ? "mm" : "m"},
          {"millimetreNumbers", looks_like_millimetres(size)}};
}

json problems(const std::vector<Problem>& list) {
  json out = json::array();
  for (const Problem& problem : list) {
    out.push_back({{"severity", problem.severity == Severity::Error ? "error" : "warning"},
                   {"message", text(problem.message)}});
  }
  return out;
}

}  // namespace

std::string glb_json(const std::string& path, const GlbFacts& facts, bool millimetres) {
  // The order here is for the reader of the code; json sorts members by name when it prints them.
  const json out = {
      {"kind", "glb"},
      {"file", text(path)},
      {"fileBytes", facts.file_bytes},
      {"version", text(facts.version)},
      {"generator", text(facts.generator)},
      {"scenes", facts.scenes},
      {"nodes", facts.nodes},
      {"meshes", facts.meshes},
      {"primitives", facts.primitives},
      {"vertices", facts.vertices},
      {"triangles", facts.triangles},
      {"drawnVertices", facts.drawn_vertices},
      {"drawnTriangles", facts.drawn_triangles},
      {"materials", facts.materials},
      {"animations", facts.animations},
      {"textures", textures(facts.textures)},
      {"bounds", bounds(facts.bounds, millimetres)},
      {"extensionsUsed", texts(facts.extensions_used)},
      {"extensionsRequired", texts(facts.extensions_required)},
      {"offline", facts.offline_problems.empty()},
      {"offlineProblems", texts(facts.offline_problems)},
      {"problems", problems(facts.problems)},
  };
  return out.dump() + "\n";
}

std::string svg_json(const std::string& path, const SvgFacts& facts) {
  // The attribute members carry text and width and height carry numbers; any of them can be null
  // while the others are set.
  const json out = {
      {"kind", "svg"},
      {"file", text(path)},
      {"fileBytes", facts.file_bytes},
      {"widthAttribute", optional_text(facts.width_attribute)},
      {"heightAttribute", optional_text(facts.height_attribute)},
      {"viewBox", optional_text(facts.view_box)},
      {"width", optional_number(facts.width)},
      {"height", optional_number(facts.height)},
      {"sizeLine", svg_size_line(facts)},
      {"elements", facts.elements},
  };
  return out.dump() + "\n";
}

}  // namespace qv
