// Opens the preview page in a new webview tab of the Corvane workspace
// through the workspace tool qorin-cli.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace qv {

// Panel type of every tab this program adds.
inline constexpr std::string_view WEBVIEW_PANEL_TYPE = "qorin/a1b2c3d4-0031-4000-a000-000000000031";
// A tab whose panel type begins with this is a VS Code editor tab.
inline constexpr std::string_view VSCODE_PANEL_TYPE_PREFIX = "qorin/a1b2c3d4-eeee";

// Lists the tabs, picks a pane without an editor and adds the tab there.
// Prints nothing; the caller decides what to make of an error.
Status open_tab(const std::string& display_name, const std::string& page_url,
                const std::optional<std::string>& display_icon);

// The tab list document: one JSON value, optionally followed by white space.
Result<nlohmann::json> parse_tab_list(std::string_view text);

// Pane identifier -> whether the pane holds an editor tab, in byte order.
std::map<std::string, bool> pane_table(const nlohmann::json& tab_list);

// The first pane (in identifier order) that holds no editor tab.
std::optional<std::string> choose_pane(const nlohmann::json& tab_list);

// The tab's initial state as compact JSON, members in byte order.
std::string initial_state_json(const std::string& display_name, const std::string& page_url,
                               const std::optional<std::string>& display_icon);

// Arguments of the add-tab call, after the program name.
std::vector<std::string> add_tab_args(const std::string& pane, const std::string& display_name,
                                      const std::string& initial_state,
                                      const std::optional<std::string>& display_icon);

}  // namespace qv
