// The tab list document from `qorin-cli corvane workspace tabs` and the pane
// choice. Promised: one JSON document, white space after it allowed; the
// pane chosen is the smallest identifier (byte order) among the string
// "panelId"s of object records in "tabs" whose pane holds no tab with an
// editor panel type; no pane only when every such pane holds an editor.
#include <nlohmann/json.hpp>

#include "check.h"
#include "tab/tab.h"

namespace {

using nlohmann::json;

bool is_editor(const json& tab) {
  const auto type = tab.find("panelType");
  return type != tab.end() && type->is_string() &&
         type->get<std::string>().starts_with(qv::VSCODE_PANEL_TYPE_PREFIX);
}

// Straight from the promise: try every pane, keep the smallest clean one.
std::optional<std::string> expected_pane(const json& doc) {
  if (!doc.is_object() || !doc.contains("tabs") || !doc["tabs"].is_array()) return std::nullopt;
  const json& tabs = doc["tabs"];
  auto id_of = [](const json& tab) -> std::optional<std::string> {
    if (!tab.is_object() || !tab.contains("panelId") || !tab["panelId"].is_string()) return std::nullopt;
    return tab["panelId"].get<std::string>();
  };
  std::optional<std::string> best;
  for (const json& tab : tabs) {
    const std::optional<std::string> id = id_of(tab);
    if (!id || (best && *best <= *id)) continue;
    bool clean = true;
    for (const json& other : tabs) clean = clean && !(id_of(other) == id && is_editor(other));
    if (clean) best = id;
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);
  const qv::Result<json> doc = qv::parse_tab_list(text);
  const qv::Result<json> padded = qv::parse_tab_list(std::string(text) + " \n\t\r\n");
  QV_CHECK(doc.ok() == padded.ok(), "white space after the document changes the verdict");
  if (!doc) {
    QV_CHECK(!doc.error().empty(), "a parse error says what is wrong");
    return 0;
  }
  QV_CHECK(doc.value() == padded.value(), "white space after the document changes it");

  const std::optional<std::string> pane = qv::choose_pane(doc.value());
  QV_CHECK(pane == expected_pane(doc.value()), "wrong pane for " + std::string(text));
  if (pane) {
    const std::vector<std::string> args =
        qv::add_tab_args(*pane, "vistel — t", "{}", std::nullopt);
    QV_CHECK(args.size() == 11 && args[4] == *pane, "the chosen pane reaches add-tab whole");
  }
  return 0;
}
