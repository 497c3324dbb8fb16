/*
 * Turns part-view arguments into the JSON text of a request, and later turns the same arguments
 * and the preview's reply into one line of words. Both functions test the command branch by branch
 * and let the last branch take what is left, so the order of the tests matters. Bad arguments come
 * back as an Error from the first function; the second does not check them again.
 */
#include "parts/view_request.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "parts/near_names.h"

namespace qv {
namespace {

using nlohmann::json;

constexpr std::size_t NAME_LIMIT = 40;

std::optional<double> fraction(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod must use up the whole text, so "0.5x" fails. Empty text needs its own test, since there
  // the end pointer matches too. The range test is negated so that nan, for which both comparisons
  // are false, is refused.
  if (text.empty() || end != text.c_str() + text.size() || !(value >= 0 && value <= 1)) return std::nullopt;
  return value;
}

std::optional<double> millimetres(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Any sign and size will do, but inf, nan and a number too large for a double (strtod gives
  // infinity) are refused.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string quoted_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + quoted_name(name, NAME_LIMIT);
  return out;
}

std::string section_message(const json& section) {
  // A missing key takes the default, so an empty section reads as off; a key of the wrong type
  // makes value() throw.
  const std::string axis = section.value("axis", "off");
  if (axis == "off") return "section off";
  const bool flip = section.value("flip", false);
  const auto at_mm = section.find("atMm");
  char where[48];
  // The coordinate wins over the fraction when the reply holds both.
  if (at_mm != section.end() && at_mm->is_number()) {
    std::snprintf(where, sizeof where, "%s = %g mm", axis.c_str(), at_mm->get<double>());
  } else {
    std::snprintf(where, sizeof where, "%g of what is shown", section.value("at", 0.5));
  }
  return "section across " + axis + " at " + where + ", keeping what lies " + (flip ? "above" : "below");
}

}  // namespace

Result<std::string> view_request_body(const PartViewArgs& args) {
  if (args.command == "section") {
    json body = {{"action", "section"}, {"axis", args.axis}, {"flip", args.flip}};
    if (args.at) {
      const std::optional<double> at = fraction(*args.at);
      if (!at) return Error{"\"at\" must be a number from 0 to 1 (got '" + *args.at + "')"};
      body["at"] = *at;
    }
    if (args.at_mm) {
      const std::optional<double> at_mm = millimetres(*args.at_mm);
      if (!at_mm) return Error{"\"at-mm\" must be a number of millimetres (got '" + *args.at_mm + "')"};
      body["atMm"] = *at_mm;
    }
    return body.dump();
  }
  if (args.command == "select") {
    if (args.names.size() > 1) return Error{"select takes one part name, or none to clear the selection"};
    const json name = args.names.empty() ? json(nullptr) : json(args.names.front());
    // Names may hold bytes that are not UTF-8, on which a plain dump() throws; the replace handler
    // writes U+FFFD instead.
    return json{{"action", "select"}, {"name", name}}.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  // Has to come before the test for missing names, which would refuse a bare --all.
  if (args.command == "show" && args.all) {
    if (!args.names.empty()) return Error{"show takes part names or --all, not both"};
    return json{{"action", "show-all"}}.dump();
  }
  // Isolate may go on without names: its empty list ends the isolation.
  if (args.names.empty() && args.command != "isolate") {
    return Error{args.command + " needs the names of parts (`qorin-vistel parts` lists them)" +
                 (args.command == "show" ? ", or --all" : "")};
  }
  return json{{"action", args.command}, {"names", args.names}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string view_done_message(const PartViewArgs& args, const json& reply) {
  // Worded from the reply, so the line tells the section the preview holds, not the one asked for.
  if (args.command == "section") return section_message(reply.value("view", json::object()).value("section", json::object()));
  if (args.command == "show" && args.all) return "every part shown: nothing hidden, nothing isolated";
  if (args.command == "select") {
    return args.names.empty() ? "selection cleared" : "selected " + quoted_names(args.names);
  }
  if (args.command == "hide") return "hidden " + quoted_names(args.names);
  if (args.command == "show") return "shown " + quoted_names(args.names);
  if (args.names.empty()) return "isolation ended: every part not hidden shows";
  return "isolated " + quoted_names(args.names) + ": only " + (args.names.size() == 1 ? "it shows" : "these show");
}

}  // namespace qv
