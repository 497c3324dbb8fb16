/*
 * Builds the JSON the page reads and applies toggle changes to the shared state. A change runs
 * from the query string through parse_toggle_query into handle_toggle, which updates the item and
 * raises seq under the context lock. manifest_json and state_json take no lock themselves and
 * render what they are given. Text from outside passes through utf8_lossy because dump throws on
 * invalid UTF-8.
 */
#include "view/toggles.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/utf8.h"
#include "view/proxy.h"

namespace qv {

ToggleState initial_toggles() {
  ToggleState toggles;
  for (const ToggleDefault& item : TOGGLE_DEFAULTS) toggles.items[item.name] = item.on;
  return toggles;
}

ToggleQuery parse_toggle_query(std::string_view query) {
  ToggleQuery parsed;
  std::size_t start = 0;
  // With <=, an empty query or a trailing '&' yields one last empty pair, which matches no key;
  // start then becomes size + 1 and ends the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? "" : pair.substr(eq + 1);
    if (key == "name") parsed.name = std::string(value);
    // Any value but "true" or "1" means off, including a bare "on"; parsed.on stays unset when the
    // key is absent. A repeated key takes its last value.
    if (key == "on") parsed.on = value == "true" || value == "1";
    start = end + 1;
  }
  return parsed;
}

std::string manifest_json(const PreviewContext& context) {
  const bool svg = context.kind == SourceKind::Svg;
  nlohmann::json body = {
      {"applyZup", context.apply_zup},
      {"contentUrl", svg ? "image.svg" : "model.glb"},
      {"kind", svg ? "svg" : "glb"},
      {"localPath", utf8_lossy(context.file_path)},
      {"source", utf8_lossy(context.source)},
      {"title", utf8_lossy(context.title)},
      {"version", VERSION},
  };
  // This key and conversionProblems appear when they apply and are otherwise left out, so a reader
  // must treat absence as false or none.
  if (context.converting) body["converting"] = true;
  if (!context.conversion_problems.empty()) {
    nlohmann::json& problems = body["conversionProblems"] = nlohmann::json::array();
    for (const std::string& problem : context.conversion_problems) problems.push_back(utf8_lossy(problem));
  }
  return body.dump();
}

std::string state_json(const ToggleState& toggles, const ViewState& view) {
  nlohmann::json body = {{"seq", toggles.seq}, {"toggles", toggles.items}, {"view", view_json(view)}};
  return body.dump();
}

std::string handle_toggle(std::string_view query, SharedContext& shared) {
  const ToggleQuery parsed = parse_toggle_query(query);
  if (!parsed.name || !parsed.on) {
    return nlohmann::json{{"error", "missing name= or on= query param"}, {"ok", false}}.dump();
  }
  const std::string& name = *parsed.name;
  // Held until the return, so the seq logged and answered is the one this change produced.
  std::lock_guard guard(shared.lock);
  ToggleState& toggles = shared.context.toggles;
  auto item = toggles.items.find(name);
  // Names are looked up, never inserted, so a request cannot add toggles beyond the initial set.
  if (item == toggles.items.end()) {
    return nlohmann::json{{"error", "unknown toggle: " + utf8_lossy(name)}, {"ok", false}}.dump();
  }
  item->second = *parsed.on;
  // Counts accepted requests, not differences: setting a toggle to the value it already has still
  // raises seq.
  ++toggles.seq;
  const std::string log = "[toggle] " + name + " = " + (*parsed.on ? "true" : "false") +
                          " (seq=" + std::to_string(toggles.seq) + ")\n";
  std::fwrite(log.data(), 1, log.size(), stderr);
  return nlohmann::json{{"name", utf8_lossy(name)}, {"ok", true}, {"on", *parsed.on}, {"seq", toggles.seq}}
      .dump();
}

}  // namespace qv
