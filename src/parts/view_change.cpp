/*
 * Carries a view change from request text to the view state and the log. parse_view_change picks
 * the fields its action needs and returns either a filled ViewChange or a fixed refusal text.
 * apply_view_change and view_log_line then branch on the same action strings and check nothing
 * again, so they rely on a change that came through the parser. A new action therefore needs a
 * branch in all three. Whether the names exist in a model is not checked here; names_parts tells
 * the caller when there are names to check.
 */
#include "parts/view_change.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "protocol.h"

namespace qv {
namespace {

using nlohmann::json;

constexpr const char* NOT_AN_ACTION =
    "expected a JSON object with \"action\": hide, show, show-all, isolate, select or section";
constexpr const char* NOT_NAMES = "\"names\" must be a list of part names";
constexpr const char* NOT_A_NAME = "\"name\" must be a part name or null";
constexpr const char* NOT_AN_AXIS = "\"axis\" must be off, x, y or z";
constexpr const char* NOT_A_FRACTION = "\"at\" must be a number from 0 to 1";
constexpr const char* NOT_A_COORDINATE = "\"atMm\" must be a number of millimetres";
constexpr const char* BOTH_PLACES = "give \"at\" (a fraction) or \"atMm\" (millimetres), not both";
// Far beyond any model, and a plane through any coordinate past it would be
// drawn as one at infinity.
constexpr double FARTHEST_MM = 1e12;
constexpr const char* NOT_A_FLIP = "\"flip\" must be true or false";

// One entry that is not a string refuses the whole list. An empty list is accepted.
Result<std::vector<std::string>> names_of(const json& body) {
  const auto names = body.find("names");
  if (names == body.end() || !names->is_array()) return Error{NOT_NAMES};
  std::vector<std::string> out;
  for (const json& name : *names) {
    if (!name.is_string()) return Error{NOT_NAMES};
    out.push_back(name.get<std::string>());
  }
  return out;
}

// Takes the change with its action already set and fills in the section fields. A missing "at",
// "atMm" or "flip" stays unset, which apply_view_change reads as leaving that setting alone.
Result<ViewChange> section_of(const json& body, ViewChange change) {
  const auto axis = body.find("axis");
  if (axis == body.end() || !axis->is_string()) return Error{NOT_AN_AXIS};
  const std::string name = axis->get<std::string>();
  if (std::find(SECTION_AXES.begin(), SECTION_AXES.end(), name) == SECTION_AXES.end()) return Error{NOT_AN_AXIS};
  change.axis = name;
  // Unlike "atMm", an "at" of null is refused, since only a missing key counts as not given.
  if (const auto at = body.find("at"); at != body.end()) {
    if (!at->is_number() || at->get<double>() < 0 || at->get<double>() > 1) return Error{NOT_A_FRACTION};
    change.at = at->get<double>();
  }
  if (const auto at_mm = body.find("atMm"); at_mm != body.end() && !at_mm->is_null()) {
    // Written as a negated <= so that a NaN would be refused too.
    if (!at_mm->is_number() || !(std::abs(at_mm->get<double>()) <= FARTHEST_MM)) return Error{NOT_A_COORDINATE};
    // Comes after both values have been checked, so a bad "atMm" is reported as such even when
    // "at" is present.
    if (change.at) return Error{BOTH_PLACES};
    change.at_mm = at_mm->get<double>();
  }
  if (const auto flip = body.find("flip"); flip != body.end()) {
    if (!flip->is_boolean()) return Error{NOT_A_FLIP};
    change.flip = flip->get<bool>();
  }
  return change;
}

bool has_control_characters(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A line break inside a name would split the single log line; dump() writes it as \n within
// quotes.
std::string logged(const std::string& name) { return has_control_characters(name) ? json(name).dump() : name; }

std::string logged_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + logged(name);
  return out;
}

void remove_names(std::vector<std::string>& from, const std::vector<std::string>& names) {
  std::erase_if(from, [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); });
}

// Keeps the order of first mention. Looking in the growing list also drops repeats within `names`:
// adding A, B, A to an empty list gives A, B.
void add_names(std::vector<std::string>& to, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (std::find(to.begin(), to.end(), name) == to.end()) to.push_back(name);
  }
}

// %g keeps six significant digits and drops trailing zeros: 0.5 stays "0.5" and 1e12 becomes
// "1e+12".
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

Result<ViewChange> parse_view_change(std::string_view body) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the next check along with arrays and bare strings.
  const json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object()) return Error{NOT_AN_ACTION};
  const auto action = parsed.find("action");
  if (action == parsed.end() || !action->is_string()) return Error{NOT_AN_ACTION};
  ViewChange change;
  change.action = action->get<std::string>();
  if (std::find(VIEW_ACTIONS.begin(), VIEW_ACTIONS.end(), change.action) == VIEW_ACTIONS.end()) return Error{NOT_AN_ACTION};
  if (change.action == "hide" || change.action == "show" || change.action == "isolate") {
    Result<std::vector<std::string>> names = names_of(parsed);
    if (!names) return Error{names.error()};
    change.names = std::move(names.value());
    return change;
  }
  if (change.action == "show-all") return change;
  if (change.action == "select") {
    const auto name = parsed.find("name");
    // The key must be there even to clear the selection: null clears, while leaving it out is
    // refused.
    if (name == parsed.end() || !(name->is_string() || name->is_null())) return Error{NOT_A_NAME};
    if (name->is_string()) change.names.push_back(name->get<std::string>());
    return change;
  }
  if (change.action == "section") return section_of(parsed, std::move(change));
  // Reached only by an action that VIEW_ACTIONS lists but no branch above handles.
  return Error{NOT_AN_ACTION};
}

// False for show-all, section, a cleared selection and an empty list.
bool names_parts(const ViewChange& change) { return !change.names.empty(); }

void apply_view_change(const ViewChange& change, ViewState& view) {
  if (change.action == "hide") {
    add_names(view.hidden, change.names);
  } else if (change.action == "show") {
    // Showing a part leaves the isolated list as it is; only show-all and isolate clear that.
    remove_names(view.hidden, change.names);
  } else if (change.action == "show-all") {
    view.hidden.clear();
    view.isolated.clear();
  } else if (change.action == "isolate") {
    // Each isolate replaces the last one, and with no names it just ends the isolation.
    view.isolated.clear();
    add_names(view.isolated, change.names);
  } else if (change.action == "select") {
    view.selected = change.names.empty() ? std::nullopt : std::optional(change.names.front());
  } else if (change.action == "section") {
    // A coordinate belongs to its axis, where a fraction means the same on
    // any: cutting across another axis without a place drops it.
    const bool other_axis = *change.axis != "off" && *change.axis != view.section.axis;
    // With the section on x at 5 mm, a change to z alone drops the 5, while a flip on x or a
    // change to "off" keeps it. A fraction drops it on any axis. The comparison above needs the
    // old axis, so it must run before the axis is assigned.
    if (change.at || (!change.at_mm && other_axis)) view.section.at_mm.reset();
    if (change.at_mm) view.section.at_mm = change.at_mm;
    view.section.axis = *change.axis;
    if (change.at) view.section.at = *change.at;
    if (change.flip) view.section.flip = *change.flip;
  }
}

// The axis is dereferenced unchecked for a section, which holds for parsed changes because
// section_of sets it or refuses.
std::string view_log_line(const ViewChange& change) {
  std::string line = "[view] " + change.action;
  if (change.action == "hide" || change.action == "show" || change.action == "isolate") {
    line += change.names.empty() ? std::string(" (none)") : " " + logged_names(change.names);
  } else if (change.action == "select") {
    line += change.names.empty() ? std::string(" (none)") : " " + logged(change.names.front());
  } else if (change.action == "section") {
    line += " " + *change.axis;
    if (change.at) line += " at " + number(*change.at);
    if (change.at_mm) line += " at " + number(*change.at_mm) + " mm";
    if (change.flip) line += *change.flip ? " flipped" : " not flipped";
  }
  return line + "\n";
}

}  // namespace qv
