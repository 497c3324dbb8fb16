// `preview`: a preview of a file for the user, as `qorin-vistel view` starts it.
#include <filesystem>

#include "mcp/previews.h"
#include "mcp/source_check.h"
#include "mcp/tools.h"

namespace qv::mcp {

// The checks all come before start_or_reuse_preview, so a refused file starts no preview. A tab
// that fails to open is different: the preview is up by then, so the call succeeds and the tab's
// error goes into the text.
Tool preview_tool() {
  Tool tool;
  tool.name = "preview";
  tool.title = "Show a model or drawing to the user";
  tool.description =
      "Start a preview of a model or drawing (a local path, or an http(s) URL), a " + model_files_text() +
      " file (the others are shown as the .glb converted from them), and open it in a Corvane webview tab beside the user's editor, unless `open_tab` is "
      "false. A preview of the same file started earlier by this server is reused. Returns the "
      "page URL and the port; pass the port to the `toggle` and `snapshot` tools. The preview "
      "follows changes to the file and runs until this server stops.";
  tool.input_schema = {
      {"type", "object"},
      {"properties",
       {{"file", {{"type", "string"}, {"description", "A local or http(s) " + model_files_text() + " file"}}},
        {"open_tab", {{"type", "boolean"}, {"description", "Open the workspace tab (default true)"}}}}},
      {"required", {"file"}},
      {"additionalProperties", false},
  };
  tool.call = [schema = tool.input_schema](const json& arguments) {
    refuse_unknown(arguments, schema);
    const std::string file = required_string(arguments, "file");
    const bool open_tab = optional_bool(arguments, "open_tab").value_or(true);
    std::error_code error;
    // A URL has no path to look for, so it skips the disk test. The error_code overload of exists
    // does not throw; a path that cannot be examined gives false and is reported as not found.
    if (!is_remote(file) && !std::filesystem::exists(file, error)) {
      return error_result("preview failed: source not found: " + file + " (not a file, not http(s))");
    }
    if (Status usable = check_source(file); !usable) return failed_result("preview", usable.error());
    Result<ServedPreview> started = start_or_reuse_preview(file, open_tab);
    if (!started) return failed_result("preview", started.error());
    // This refers into `started`, which must outlive the uses of `p` below.
    const ServedPreview& p = started.value();
    std::string text = std::string(p.reused ? "already previewing " : "previewing ") + file + " at " + p.url +
                       " (port " + std::to_string(p.port) + ")";
    // The preview serves either way; the user only sees it if told where.
    if (p.tab_error) text += "; the tab did not open (" + *p.tab_error + "): open " + p.url + " in a browser instead";
    json result = text_result(text);
    result["structuredContent"] = {{"port", p.port}, {"reused", p.reused}, {"url", p.url}};
    // tabOpened is present just when a tab was asked for on a new preview. With open_tab false, or
    // on a reused preview, it is left out, as false would read as a failed attempt.
    if (open_tab && !p.reused) {
      result["structuredContent"]["tabOpened"] = !p.tab_error.has_value();
      if (p.tab_error) result["structuredContent"]["tabError"] = *p.tab_error;
    }
    return result;
  };
  return tool;
}

}  // namespace qv::mcp
