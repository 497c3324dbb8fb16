// `toggle`: one toolbar item of a running preview, as `qorin-vistel toggle` sets it.
#include "mcp/self_command.h"
#include "mcp/tools.h"

namespace qv::mcp {

// The tool checks the item and the state, runs the `toggle` subcommand and returns what it
// printed.
Tool toggle_tool() {
  Tool tool;
  tool.name = "toggle";
  tool.title = "Set a toolbar item of a running preview";
  tool.description =
      "Switch a toolbar item of a running preview (one started with the `preview` tool or "
      "`qorin-vistel view`) on or off; every open page follows within half a second. Items: axes "
      "(world axes), ground (contact-shadow ground), bottom-light (a warm light from below), "
      "measure (click-two-points distance mode). Without `port` the preview on the lowest of ports "
      "8780-8800 is used.";
  tool.input_schema = {
      {"type", "object"},
      {"properties",
       {{"item", {{"type", "string"}, {"enum", {"axes", "ground", "bottom-light", "measure"}}, {"description", "Toolbar item"}}},
        {"on", {{"type", "boolean"}, {"description", "true to switch it on, false to switch it off"}}},
        {"port", {{"type", "integer"}, {"minimum", 1}, {"maximum", 65535}, {"description", "Port of the preview (as the `preview` tool returned it)"}}}}},
      {"required", {"item", "on"}},
      {"additionalProperties", false},
  };
  // Takes a copy of the finished schema, which serves both the unknown-argument check and the list
  // of items below.
  tool.call = [schema = tool.input_schema](const json& arguments) {
    refuse_unknown(arguments, schema);
    const std::string item = required_string(arguments, "item");
    // Reading the allowed names from the schema keeps this check in step with what clients are
    // told. The error message and the description list them by hand, so a new item must be added
    // there too.
    const json& items = schema["properties"]["item"]["enum"];
    if (std::find(items.begin(), items.end(), item) == items.end()) {
      throw ArgumentError{"`item` must be one of axes, ground, bottom-light, measure"};
    }
    const std::optional<bool> on = optional_bool(arguments, "on");
    // This tests whether a value was given, not what it is: false is a valid request to switch the
    // item off.
    if (!on) throw ArgumentError{"`on` is required"};
    std::vector<std::string> args = {"toggle", item, *on ? "on" : "off"};
    // Without a port the option is left out, and the choice of preview falls to the child.
    if (const std::optional<int> port = optional_int(arguments, "port", 1, 65535)) {
      args.insert(args.end(), {"--port", std::to_string(*port)});
    }
    Result<ProcessOutcome> ran = run_self(args);
    if (!ran) return error_result("toggle failed: " + ran.error());
    // A child that ran but failed is reported in its own words, without the "toggle failed" prefix
    // used when run_self returns an error.
    if (!ran.value().success()) return error_result(failure_text(ran.value()));
    std::string text = ran.value().out;
    // The marker and the trailing newlines are for a shell: "OK: done\n" is returned as "done".
    // Text without the marker keeps its start.
    if (text.starts_with("OK: ")) text.erase(0, 4);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text_result(text);
  };
  return tool;
}

}  // namespace qv::mcp
