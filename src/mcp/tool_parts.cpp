// `parts`: the parts of a model, as `qorin-vistel parts` lists them.
#include "mcp/tools.h"
#include "mcp/view_target.h"
#include "parts/parts_text.h"

namespace qv::mcp {
namespace {

// Each part with a box gets its size beside min and max.
json with_sizes(json body) {
  // If the body has no `parts`, operator[] adds a null one and the loop does nothing. Parts are
  // changed in place; one without a box of three coordinates a corner is left with no size.
  for (json& part : body["parts"]) {
    if (!part.is_object() || !part.contains("min") || !part.contains("max")) continue;
    const json& min = part["min"];
    const json& max = part["max"];
    if (!min.is_array() || !max.is_array() || min.size() != 3 || max.size() != 3) continue;
    json size = json::array();
    // For min [1, 0, 0] and max [4, 2, 0.5] the size is [3, 2, 0.5], in the same units as the box.
    for (int a = 0; a < 3; ++a) size.push_back(max[a].get<double>() - min[a].get<double>());
    part["size"] = size;
  }
  return body;
}

}  // namespace

// The text and the structured parts come from one body, but `unit` affects just the text: the JSON
// keeps the numbers as they came, with the sizes added.
Tool parts_tool() {
  Tool tool;
  tool.name = "parts";
  tool.title = "List the parts of a model";
  tool.description =
      "List the parts of a .glb model (or of the .glb a STEP, VRML, STL... file is converted to): one per node of the scene it opens, in tree order, indented by depth, "
      "each with its box size as width x depth x height (X x Y x Z, Z up as the page shows it) in mm, or m "
      "for a model a metre or longer. The names are what `hide`, `show`, `isolate` and `select` take, "
      "exactly as listed (repeated names carry \" (2)\", \" (3)\"; a node without a name is \"node N\"). "
      "structuredContent.parts has each part's name, node (glTF node index), parent (index into the list, "
      "-1 for a root) and, for a part with geometry, min, max and size in metres. A flat model 5 to 2000 m across "
      "gets a last line noting its numbers look like millimetres; `unit: \"mm\"` then reads them so. Give `file` to list a "
      "file's parts, or `port` for what a running preview shows.";
  json properties = target_properties();
  properties["unit"] = {{"type", "string"},
                        {"enum", {"m", "mm"}},
                        {"description", "How to read the file's numbers: m (glTF's rule, the default) or mm, for a "
                                        "model written in millimetre numbers (a board 60 \"m\" across)"}};
  // There is no `required` list because either `file` or `port` may name the model, and `required`
  // would insist on a fixed name.
  tool.input_schema = {
      {"type", "object"},
      {"properties", properties},
      {"additionalProperties", false},
  };
  tool.call = [schema = tool.input_schema](const json& arguments) {
    refuse_unknown(arguments, schema);
    const ViewTarget target = read_target(arguments);
    const std::string unit_name = optional_string(arguments, "unit").value_or("m");
    // refuse_unknown checks argument names, not values, so the `enum` is enforced here; otherwise
    // "cm" would be read as metres by the next line.
    if (unit_name != "m" && unit_name != "mm") throw ArgumentError{"`unit` must be m or mm"};
    const SizeUnit unit = unit_name == "mm" ? SizeUnit::Millimetres : SizeUnit::Metres;
    Result<json> body = target_parts("parts", target);
    if (!body) return failed_result("parts", body.error());
    // This is a copy, so the listing does not depend on the body that is moved from below. A
    // missing `parts` reads as an empty list, which gets a sentence of its own.
    const json parts = body.value().value("parts", json::array());
    std::string text = parts.empty() ? "the scene the model opens has no nodes\n" : parts_text(parts, unit, "`unit: \"mm\"` reads them so");
    json result = text_result(text);
    result["structuredContent"] = with_sizes(std::move(body.value()));
    return result;
  };
  return tool;
}

}  // namespace qv::mcp
