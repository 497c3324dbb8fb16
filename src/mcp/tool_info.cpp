// `info`: the facts of a model or drawing, as `info --json` prints them.
#include "convert/formats.h"
#include "mcp/source_check.h"
#include "report/info_report.h"
#include "mcp/tools.h"

namespace qv::mcp {

// The call holds its own copy of the schema, since the local `tool` is gone by the time it runs.
// Bad arguments leave the call as a thrown ArgumentError, while failures of the report come back
// as error results.
Tool info_tool() {
  Tool tool;
  tool.name = "info";
  tool.title = "Model or drawing facts";
  tool.description =
      "Read a local model or drawing without opening it and return its facts as JSON "
      "(the same object as `qorin-vistel info FILE --json`): a .glb model, an .svg drawing, or a " +
      converted_formats_text() +
      " file, whose facts are those of the .glb it is converted to, with `source` naming its format, its unit, "
      "whether the conversion was cached and the problems (what was left out, such as a .gltf's side file "
      "outside its folder). For a model: fileBytes, version, "
      "generator, scenes, nodes, meshes, primitives, vertices, triangles, materials, textures, "
      "animations, bounds {min,max,size} in scene units after node transforms, extensionsUsed, "
      "extensionsRequired, and offline (whether the viewer shows it with nothing from another "
      "host) with offlineProblems. For a drawing: width, height, viewBox as written, the size the "
      "page draws it at, and its element count.";
  tool.input_schema = {
      {"type", "object"},
      {"properties", {{"file", {{"type", "string"}, {"description", "Path of a local " + model_files_text() + " file"}}}}},
      {"required", {"file"}},
      {"additionalProperties", false},
  };
  tool.call = [schema = tool.input_schema](const json& arguments) {
    refuse_unknown(arguments, schema);
    const std::string file = required_string(arguments, "file");
    // Failure comes at two levels: the Result may hold no report, and a report may carry an error
    // of its own. Both are checked before the text is used.
    const Result<InfoReport> report = info_report(file, true);
    if (!report) return failed_result("info", report.error());
    // A model the page cannot open fails, as the command does.
    if (!report.value().error.empty()) return failed_result("info", report.value().error);
    std::string text = report.value().text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // the one check below covers both bad JSON and JSON of another type.
    json facts = json::parse(text, nullptr, false);
    if (!facts.is_object()) return error_result("info failed: the report is not a JSON object");
    json result = text_result(text);
    // The same facts go out twice, as text and as structured JSON.
    result["structuredContent"] = std::move(facts);
    return result;
  };
  return tool;
}

}  // namespace qv::mcp
