// `hide`, `show`, `isolate`, `select` and `section`: what the pictures show
// of a model's parts, as the shell's part commands (and the Parts and
// Section panels) change it, through the same POST /api/view bodies.
#include <algorithm>
#include <cstdio>

#include "mcp/tools.h"
#include "mcp/view_target.h"
#include "parts/view_request.h"
#include "protocol.h"

namespace qv::mcp {
namespace {

// Ends in a space because TARGET_IS is appended straight after it.
constexpr const char* NAMES_ARE =
    "Part names are exactly as the `parts` tool lists them; an unknown name is refused with the names near it. ";
constexpr const char* TARGET_IS =
    "Give `file` to change the view of the pictures the `snapshot` tool draws of that file, or `port` to change "
    "what a running preview's pages show; `snapshot` with the same `file` or `port` shows the result.";

// A null counts as left out. An empty array passes even when names are required, which is how
// isolate receives its request to end isolation.
std::vector<std::string> read_names(const json& arguments, bool required) {
  // contains must come first: on a const json, operator[] with a missing key is undefined
  // behaviour.
  if (!arguments.contains("names") || arguments["names"].is_null()) {
    if (required) throw ArgumentError{"`names` is required"};
    return {};
  }
  const json& names = arguments["names"];
  if (!names.is_array()) throw ArgumentError{"`names` must be an array of part names"};
  std::vector<std::string> out;
  for (const json& name : names) {
    if (!name.is_string()) throw ArgumentError{"`names` must be an array of part names"};
    out.push_back(name.get<std::string>());
  }
  return out;
}

json names_property(const std::string& description) {
  return {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", description}};
}

// Merges a tool's own properties over the shared `file` and `port`; a property of the same name
// would replace the shared one. Neither target is listed as required, because read_target demands
// exactly one of them, which a plain required list cannot say.
json schema_with(json properties, std::vector<std::string> required = {}) {
  json all = target_properties();
  all.update(properties);
  json schema = {{"type", "object"}, {"properties", all}, {"additionalProperties", false}};
  if (!required.empty()) schema["required"] = required;
  return schema;
}

// Sends the command's body and answers as the shell's OK line does.
json change(const PartViewArgs& args, const json& arguments) {
  // The target is settled before the body is built, so a call with both or neither of `file` and
  // `port` fails before any session or preview is touched.
  const ViewTarget target = read_target(arguments);
  const Result<std::string> body = view_request_body(args);
  // A body that cannot be built is the caller's mistake and throws as an argument error; a change
  // that the target refuses is returned as a failed result instead.
  if (!body) throw ArgumentError{body.error()};
  Result<json> reply = target_change(args.command, target, body.value());
  if (!reply) return failed_result(args.command, reply.error());
  json result = text_result(view_done_message(args, reply.value()) + " (" + target_text(target) + ")");
  // The new view also goes back as data beside the sentence; a reply without a view gives an empty
  // object.
  result["structuredContent"] = {{"view", reply.value().value("view", json::object())}};
  return result;
}

// The five tools differ only in their texts, their schema and `read`, which turns the arguments
// into a PartViewArgs; checking, sending and answering are shared here and in change.
Tool view_tool(std::string name, std::string title, std::string description, json schema,
               std::function<PartViewArgs(const json&)> read) {
  Tool tool;
  tool.name = std::move(name);
  tool.title = std::move(title);
  tool.description = std::move(description);
  tool.input_schema = std::move(schema);
  // Copies the schema from tool.input_schema because the parameter was moved into it above and no
  // longer holds the value.
  tool.call = [schema = tool.input_schema, read = std::move(read)](const json& arguments) {
    // Unknown members are refused before `read` runs, so the readers need not look for misspelled
    // ones.
    refuse_unknown(arguments, schema);
    return change(read(arguments), arguments);
  };
  return tool;
}

PartViewArgs command(const std::string& name, std::vector<std::string> names = {}) {
  PartViewArgs args;
  args.command = name;
  args.names = std::move(names);
  return args;
}

}  // namespace

// The first literal is wrapped in std::string because two character pointers cannot be joined with
// +.
Tool hide_tool() {
  return view_tool(
      "hide", "Hide parts of a model",
      std::string("Hide parts of a .glb model, with everything below them in the tree; they stay hidden until "
                  "shown again. ") + NAMES_ARE + TARGET_IS,
      schema_with({{"names", names_property("The parts to hide")}}, {"names"}),
      [](const json& arguments) { return command("hide", read_names(arguments, true)); });
}

Tool show_tool() {
  return view_tool(
      "show", "Show hidden parts again",
      std::string("Show hidden parts of a .glb model again, or with `all` every part: nothing hidden, nothing "
                  "isolated. ") + NAMES_ARE + TARGET_IS,
      schema_with({{"names", names_property("The hidden parts to show")},
                   {"all", {{"type", "boolean"}, {"description", "true: show every part and end any isolation"}}}}),
      [](const json& arguments) {
        // Names are optional here since `all` can stand in for them; the check below refuses a
        // call that has neither.
        PartViewArgs args = command("show", read_names(arguments, false));
        args.all = optional_bool(arguments, "all").value_or(false);
        if (!args.all && args.names.empty()) throw ArgumentError{"give `names`, or `all`: true"};
        return args;
      });
}

// `names` is required although it may be empty: a call that forgets it is refused, and only an
// explicit [] ends isolation.
Tool isolate_tool() {
  return view_tool(
      "isolate", "Show only some parts",
      std::string("Show only the given parts of a .glb model (and what lies below them in the tree); every "
                  "other part is left out of the picture until isolation ends. An empty `names` ends it. ") +
          NAMES_ARE + TARGET_IS,
      schema_with({{"names", names_property("The parts to show alone; [] ends isolation")}}, {"names"}),
      [](const json& arguments) { return command("isolate", read_names(arguments, true)); });
}

Tool select_tool() {
  return view_tool(
      "select", "Select a part",
      std::string("Select one part of a .glb model, drawn tinted as a click on it would; `none` clears the "
                  "selection. ") + NAMES_ARE + TARGET_IS,
      schema_with({{"name", {{"type", "string"}, {"description", "The part to select"}}},
                   {"none", {{"type", "boolean"}, {"description", "true: clear the selection"}}}}),
      [](const json& arguments) {
        const std::optional<std::string> name = optional_string(arguments, "name");
        const bool none = optional_bool(arguments, "none").value_or(false);
        // Equal values mean both or neither were given. With a name and no `none` this compares
        // true with false and passes; with a name and `none` true it compares true with true and
        // throws.
        if (name.has_value() == none) throw ArgumentError{"give either `name` or `none`: true"};
        // Clearing is sent as a select with no names.
        return name ? command("select", {*name}) : command("select");
      });
}

Tool section_tool() {
  return view_tool(
      "section", "Cut a model open",
      std::string("Cut a .glb model with a plane across one world axis (x, y, or z, which is up) and draw the "
                  "cut faces flat orange; `axis` off takes the cut away. `at` places the plane as a fraction of "
                  "the box of what is shown (the isolated parts when there are some) along that axis: 0 at its "
                  "low end, 1 at its high end, 0.5 (the default for a new cut) through the middle; `atMm` "
                  "instead places it at that coordinate in millimetres; left out, the plane stays where it "
                  "was. What lies below the "
                  "plane is kept, or with `flip` true what lies above. ") + TARGET_IS,
      schema_with({{"axis", {{"type", "string"}, {"enum", SECTION_AXES}, {"description", "The axis the plane is across, or off"}}},
                   {"at", {{"type", "number"}, {"minimum", 0}, {"maximum", 1}, {"description", "Where along the axis: 0 to 1 of the box of what is shown"}}},
                   {"atMm", {{"type", "number"}, {"description", "Where along the axis in millimetres, for an exact cut (not with `at`)"}}},
                   {"flip", {{"type", "boolean"}, {"description", "true keeps what lies above the plane (default false: below)"}}}},
                  {"axis"}),
      [](const json& arguments) {
        PartViewArgs args = command("section");
        args.axis = required_string(arguments, "axis");
        // args.axis is a std::string, so the search compares the characters and not the addresses
        // of the listed literals.
        if (std::find(SECTION_AXES.begin(), SECTION_AXES.end(), args.axis) == SECTION_AXES.end()) {
          std::string axes;
          for (const char* axis : SECTION_AXES) axes += (axes.empty() ? "" : ", ") + std::string(axis);
          throw ArgumentError{"`axis` must be one of " + axes};
        }
        if (arguments.contains("at") && !arguments["at"].is_null()) {
          if (!arguments["at"].is_number()) throw ArgumentError{"`at` must be a number from 0 to 1"};
          // 17 significant digits bring back the same double when parsed, so 0.1 is written as
          // 0.10000000000000001. The longest such text, as in -1.7976931348623157e+308, has 24
          // characters and fits the buffer.
          char text[40];
          std::snprintf(text, sizeof text, "%.17g", arguments["at"].get<double>());
          args.at = text;
        }
        if (arguments.contains("atMm") && !arguments["atMm"].is_null()) {
          if (!arguments["atMm"].is_number()) throw ArgumentError{"`atMm` must be a number of millimetres"};
          // Relies on `at` having been read above; moving this block before it would let both
          // through.
          if (args.at) throw ArgumentError{"give `at` or `atMm`, not both"};
          char text[40];
          std::snprintf(text, sizeof text, "%.17g", arguments["atMm"].get<double>());
          args.at_mm = text;
        }
        // Left out, `flip` is false and not the earlier cut's setting, so a call that only moves
        // the plane must repeat it to keep the upper side.
        args.flip = optional_bool(arguments, "flip").value_or(false);
        return args;
      });
}

}  // namespace qv::mcp
