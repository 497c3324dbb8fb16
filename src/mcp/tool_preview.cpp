// `preview`: a preview of a file for the user, as `qorin-vistel view` starts it.
#include <filesystem>

#include "mcp/previews.h"
#include "mcp/tools.h"

namespace qv::mcp {

// The tool checks the arguments and the file, then leaves starting or reusing the child to
// start_or_reuse_preview.
Tool preview_tool() {
  Tool tool;
  tool.name = "preview";
  tool.title = "Show a model or drawing to the user";
  tool.description =
      "Start a preview of a .glb model or .svg drawing (a local path, or an http(s) URL of a "
      ".glb) and open it in a Corvane webview tab beside the user's editor, unless `open_tab` is "
      "false. A preview of the same file started earlier by this server is reused. Returns the "
      "page URL and the port; pass the port to the `toggle` and `snapshot` tools. The preview "
      "follows changes to the file and runs until this server stops.";
  tool.input_schema = {
      {"type", "object"},
      {"properties",
       {{"file", {{"type", "string"}, {"description", "A local .glb or .svg file, or an http(s) URL of a .glb"}}},
        {"open_tab", {{"type", "boolean"}, {"description", "Open the workspace tab (default true)"}}}}},
      {"required", {"file"}},
      {"additionalProperties", false},
  };
  // The schema is copied into the lambda, so it has to be complete before this line.
  tool.call = [schema = tool.input_schema](const json& arguments) {
    refuse_unknown(arguments, schema);
    const std::string file = required_string(arguments, "file");
    // Absent and null both mean true; only an explicit false keeps the tab closed.
    const bool open_tab = optional_bool(arguments, "open_tab").value_or(true);
    const bool remote = file.starts_with("http://") || file.starts_with("https://");
    std::error_code error;
    // URLs skip this check because they are no paths on this machine. With the error_code overload
    // a path that cannot be examined reads as not existing, so the caller gets this message and
    // not an exception.
    if (!remote && !std::filesystem::exists(file, error)) {
      return error_result("preview failed: source not found: " + file + " (not a file, not http(s))");
    }
    Result<RunningPreview> started = start_or_reuse_preview(file, open_tab);
    if (!started) return error_result("preview failed: " + started.error());
    const RunningPreview& p = started.value();
    // The text tells a new preview from a reused one, and the structured content repeats port,
    // reuse and URL as separate fields so that the port can be passed on without parsing the
    // sentence.
    json result = text_result(std::string(p.reused ? "already previewing " : "previewing ") + file + " at " + p.url +
                              " (port " + std::to_string(p.port) + ")");
    result["structuredContent"] = {{"port", p.port}, {"reused", p.reused}, {"url", p.url}};
    return result;
  };
  return tool;
}

}  // namespace qv::mcp
