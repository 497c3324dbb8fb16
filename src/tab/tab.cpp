/*
 * Opens a page as a tab by running qorin-cli twice: once to list the tabs, once to add one. The
 * listing is parsed as JSON and reduced to a table of panes, from which one without an editor tab
 * is chosen. The name, URL and optional icon go into an initial-state JSON and the arguments of
 * the second call. Both calls share one deadline, and the first step that fails ends the run with
 * its error.
 */
#include "tab/tab.h"

#include "platform/process.h"
#include "platform/utf8.h"

namespace qv {

namespace {

constexpr const char* TOOL = "qorin-cli";
constexpr const char* NO_PANE = "no non-VSCode pane available — split first or close VSCode";

bool is_editor_type(const std::string& panel_type) {
  return panel_type.starts_with(VSCODE_PANEL_TYPE_PREFIX);
}

// One limit covers both calls: the preview starts serving only once the
// tab opener is done, so a stuck qorin-cli may hold it up this long at most.
struct TabDeadline {
  // Must stay declared before the deadline below, whose initializer reads it: members are
  // initialized in declaration order.
  std::chrono::milliseconds limit = child_time_limit();
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now() + limit;
};

// How each qorin-cli call names its failures.
struct Step {
  const char* cannot_start;
  const char* failed;
  const char* timed_out;
};
constexpr Step LIST_TABS{"qorin-cli not available", "qorin-cli tabs failed", "qorin-cli tabs timed out"};
constexpr Step ADD_TAB{"add-tab exec", "add-tab failed", "add-tab timed out"};

Result<ProcessOutcome> run_tool(const Step& step, const std::vector<std::string>& args,
                                const TabDeadline& deadline) {
  Result<ProcessOutcome> run = run_process(TOOL, args, deadline.at);
  if (!run) return Error{std::string(step.cannot_start) + ": " + run.error()};
  // Tested before success(), so a child stopped at the deadline is reported as timed out and not
  // as failed.
  if (run.value().timed_out) {
    return Error{std::string(step.timed_out) + ": no answer within " +
                 describe_time_limit(deadline.limit) + ", so it was stopped"};
  }
  if (!run.value().success()) return Error{std::string(step.failed) + ": " + utf8_lossy(run.value().err)};
  return run;
}

}  // namespace

Result<nlohmann::json> parse_tab_list(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Error{e.what()};
  }
}

// Maps each pane id to whether one of its tabs is an editor. Malformed entries are skipped, and a
// listing of the wrong shape gives an empty table, so choose_pane() finds nothing.
std::map<std::string, bool> pane_table(const nlohmann::json& tab_list) {
  std::map<std::string, bool> panes;
  if (!tab_list.is_object()) return panes;
  const auto tabs = tab_list.find("tabs");
  if (tabs == tab_list.end() || !tabs->is_array()) return panes;
  for (const nlohmann::json& tab : *tabs) {
    if (!tab.is_object()) continue;
    const auto id = tab.find("panelId");
    if (id == tab.end() || !id->is_string()) continue;
    // A pane seen for the first time starts as false, and nothing sets true back to false. An
    // editor and a plain tab in p1 and a plain tab in p2 give p1 true, p2 false, in whatever order
    // they are listed.
    bool& holds_editor = panes[id->get<std::string>()];
    const auto type = tab.find("panelType");
    if (type != tab.end() && type->is_string() && is_editor_type(type->get<std::string>())) {
      holds_editor = true;
    }
  }
  return panes;
}

std::optional<std::string> choose_pane(const nlohmann::json& tab_list) {
  // The map iterates in byte order of the ids, not in listing order: if "a" holds an editor while
  // "b" and "c" do not, "b" is chosen.
  for (const auto& [id, holds_editor] : pane_table(tab_list)) {
    if (!holds_editor) return id;
  }
  return std::nullopt;
}

std::string initial_state_json(const std::string& display_name, const std::string& page_url,
                               const std::optional<std::string>& display_icon) {
  // The default object type keeps members in byte order, which is the order
  // the workspace expects; lossy decoding keeps dump() from throwing.
  nlohmann::json state = {
      {"displayName", utf8_lossy(display_name)},
      {"headerHidden", false},
      {"proxyEnabled", false},
      {"refreshToken", 0},
      {"url", utf8_lossy(page_url)},
  };
  // Without an icon the key is absent, not null.
  if (display_icon) state["displayIcon"] = utf8_lossy(*display_icon);
  return state.dump();
}

std::vector<std::string> add_tab_args(const std::string& pane, const std::string& display_name,
                                      const std::string& initial_state,
                                      const std::optional<std::string>& display_icon) {
  std::vector<std::string> args = {"corvane", "workspace", "add-tab",
                                    "--panel-id", pane,
                                    "--panel-type", std::string(WEBVIEW_PANEL_TYPE),
                                    "--display-name", display_name,
                                    "--initial-state", initial_state};
  if (display_icon) {
    args.push_back("--display-icon");
    args.push_back(*display_icon);
  }
  return args;
}

Status open_tab(const std::string& display_name, const std::string& page_url,
                const std::optional<std::string>& display_icon) {
  // Made before the first call, so time spent listing comes out of what add-tab has left: under a
  // 10 s limit, 4 s of listing leaves 6 s.
  const TabDeadline deadline;
  Result<ProcessOutcome> listing = run_tool(LIST_TABS, {"corvane", "workspace", "tabs"}, deadline);
  if (!listing) return Error{listing.error()};

  Result<nlohmann::json> tab_list = parse_tab_list(listing.value().out);
  if (!tab_list) return Error{"parse tabs JSON: " + tab_list.error()};

  const std::optional<std::string> pane = choose_pane(tab_list.value());
  if (!pane) return Error{NO_PANE};

  const std::string state = initial_state_json(display_name, page_url, display_icon);
  Result<ProcessOutcome> added =
      run_tool(ADD_TAB, add_tab_args(*pane, display_name, state, display_icon), deadline);
  if (!added) return Error{added.error()};
  return Done{};
}

}  // namespace qv
