// `toggle`: one toolbar item of a running preview, as `qorin-vistel toggle` sets it.
#include "mcp/previews.h"
#include "mcp/tools.h"
#include "client/toggle.h"
#include "protocol.h"

namespace qv::mcp {
namespace {

// The toolbar's items, in its order.
json toggle_names() {
  // Both the schema's enum and the check in the call come from this list, so an item added to
  // TOGGLE_DEFAULTS is offered and accepted together.
  json names = json::array();
  for (const ToggleDefault& item : TOGGLE_DEFAULTS) names.push_back(item.name);
  return names;
}

// The comma goes before each name once the text has something in it; an empty list gives empty
// text. Each entry must be a JSON string, or get throws.
std::string names_text(const json& names) {
  std::string text;
  for (const json& name : names) text += (text.empty() ? "" : ", ") + name.get<std::string>();
  return text;
}

}  // namespace

Tool toggle_tool() {
  Tool tool;
  tool.name = "toggle";
  tool.title = "Set a toolbar item of a running preview";
  tool.description =
      "Switch a toolbar item of a running preview (one started with the `preview` tool or "
      "`qorin-vistel view`) on or off; every open page follows within half a second. Items: axes "
      "(world axes), ground (contact-shadow ground), bottom-light (a warm light from below), "
      "measure (click-two-points distance mode). Without `port`, the latest preview this server started "
      "with the `preview` tool, else the one on the lowest of ports " + std::string(PREVIEW_PORTS) + "; the result names the port "
      "acted on.";
  tool.input_schema = {
      {"type", "object"},
      {"properties",
       {{"item", {{"type", "string"}, {"enum", toggle_names()}, {"description", "Toolbar item"}}},
        {"on", {{"type", "boolean"}, {"description", "true to switch it on, false to switch it off"}}},
        {"port", {{"type", "integer"}, {"minimum", 1}, {"maximum", 65535}, {"description", "Port of the preview (as the `preview` tool returned it)"}}}}},
      {"required", {"item", "on"}},
      {"additionalProperties", false},
  };
  // The lambda keeps its own copy of the schema, since the local tool is gone by the time a call
  // arrives.
  tool.call = [schema = tool.input_schema](const json& arguments) {
    refuse_unknown(arguments, schema);
    const std::string item = required_string(arguments, "item");
    // The captured schema is const here, so operator[] cannot add a missing key: this path must
    // exist in input_schema above.
    const json& items = schema["properties"]["item"]["enum"];
    if (std::find(items.begin(), items.end(), item) == items.end()) {
      throw ArgumentError{"`item` must be one of " + names_text(items)};
    }
    const std::optional<bool> on = optional_bool(arguments, "on");
    // There is no default for `on`: leaving it out is refused, not read as off.
    if (!on) throw ArgumentError{"`on` is required"};
    // 0 stands for no port given. The range starts at 1, so a caller cannot ask for 0, and its end
    // at 65535 makes the cast lossless.
    std::uint16_t asked = static_cast<std::uint16_t>(optional_int(arguments, "port", 1, 65535).value_or(0));
    // Without a port, this server's own latest preview: another client's
    // preview on a lower port is not this assistant's to change.
    if (const std::vector<std::uint16_t> own = own_preview_ports(); asked == 0 && !own.empty()) asked = own.back();
    // asked is still 0 here when no port was given and this server has no preview of its own;
    // preview_port then has to find one.
    const Result<std::uint16_t> port = preview_port(asked, std::nullopt);
    // Bad arguments throw, while a preview that cannot be found or reached comes back as a failed
    // result.
    if (!port) return failed_result("toggle", port.error() + "; start one with the `preview` tool or pass `port`");
    const Result<ToggleReply> reply = post_toggle(port.value(), item, *on);
    if (!reply) return failed_result("toggle", reply.error());
    return text_result("toggled " + item + "=" + (*on ? "on" : "off") + " on the preview on :" +
                       std::to_string(port.value()) + "; its toolbar now: " + reply.value().body);
  };
  return tool;
}

}  // namespace qv::mcp
