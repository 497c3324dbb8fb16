/*
 * Carries the state of a picture between its forms: the section text of the command line, the JSON
 * of a request and the view of a live preview. An unset field means "leave the preview as it is",
 * while a set but empty one clears what was there, and each conversion keeps that difference.
 * Applying a state checks its part names first, then changes the shared context under its lock and
 * wakes those waiting for changes.
 */
#include "headless/picture_state.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "parts/near_names.h"
#include "view/live_routes.h"

namespace qv {
namespace {

using nlohmann::json;

const char* const SECTION_FORM = "AXIS:AT[:flip], AXIS x, y or z and AT a fraction 0 to 1 (z:0.5, z:0.25:flip), or off";

Result<double> fraction(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "0.5x" and an empty text are refused, while 0 and 1
  // themselves are accepted.
  if (error != std::errc{} || end != text.data() + text.size() || value < 0 || value > 1) {
    return Error{"the section's place '" + std::string(text) + "' is not a fraction 0 to 1"};
  }
  return value;
}

std::vector<std::string> names_of(const PartList& parts) {
  std::vector<std::string> names;
  names.reserve(parts.parts.size());
  for (const Part& part : parts.parts) names.push_back(part.name);
  return names;
}

Status check_names(SharedContext& shared, const PictureState& state) {
  // Empty lists name no part, so clearing them needs no part list and works for a drawing too.
  const bool named = (state.isolate && !state.isolate->empty()) || (state.hide && !state.hide->empty());
  if (!named) return Done{};
  const PreviewContext context = current_context(shared);
  if (context.kind != SourceKind::Glb) return Error{"a drawing has no parts to hide or isolate"};
  const std::shared_ptr<const PartList> parts = shared.parts.get(context.file_path, context.apply_zup);
  if (!parts->error.empty()) return Error{"the parts of this model cannot be read: " + parts->error};
  // Pointers, so that the optionals are not copied. The first unknown name refuses the whole
  // state, and its message is made with the names the model does have.
  for (const auto* list : {&state.isolate, &state.hide}) {
    if (!*list) continue;
    for (const std::string& name : **list) {
      if (!parts->has(name)) return Error{unknown_part_message(name, names_of(*parts))};
    }
  }
  return Done{};
}

// The caller has made sure that `key` is there and holds an array; indexing a const object by a
// missing key is undefined.
Result<std::vector<std::string>> names_from(const json& body, const char* key) {
  std::vector<std::string> names;
  for (const json& name : body[key]) {
    if (!name.is_string()) return Error{std::string(key) + " holds a name that is not text"};
    names.push_back(name.get<std::string>());
  }
  return names;
}

// In the order given, a name named twice kept once, as the view keeps them.
std::vector<std::string> each_once(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

}  // namespace

// Fills each unset field with its default: empty lists, the default section, ground shown. Applied
// to a kept preview, the result replaces what an earlier picture left instead of letting it show
// through. `kicad` is no optional and passes unchanged.
PictureState whole_picture_state(PictureState state) {
  if (!state.isolate) state.isolate.emplace();
  if (!state.hide) state.hide.emplace();
  if (!state.section) state.section = Section{};
  if (!state.ground) state.ground = true;
  return state;
}

Result<Section> parse_section_text(std::string_view text) {
  if (text == "off") return Section{};
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return Error{"--section takes " + std::string(SECTION_FORM)};
  Section section;
  section.axis = std::string(text.substr(0, colon));
  if (section.axis != "x" && section.axis != "y" && section.axis != "z") {
    return Error{"the section's axis '" + section.axis + "' is not x, y or z"};
  }
  std::string_view rest = text.substr(colon + 1);
  if (const std::size_t second = rest.find(':'); second != std::string_view::npos) {
    if (rest.substr(second + 1) != "flip") return Error{"--section takes " + std::string(SECTION_FORM)};
    section.flip = true;
    rest = rest.substr(0, second);
  }
  Result<double> at = fraction(rest);
  if (!at) return Error{at.error()};
  section.at = at.value();
  return section;
}

// Unset fields are left out, not written as null, so picture_state_from_json reads them back as
// unset.
json picture_state_json(const PictureState& state) {
  json body = json::object();
  if (state.isolate) body["isolate"] = *state.isolate;
  if (state.hide) body["hide"] = *state.hide;
  if (state.section) body["section"] = {{"axis", state.section->axis}, {"at", state.section->at}, {"flip", state.section->flip}};
  if (state.ground) body["ground"] = *state.ground;
  body["kicad"] = state.kicad;
  return body;
}

// An absent key leaves its field unset, and one of the wrong type is an error that names it. Other
// keys are ignored.
Result<PictureState> picture_state_from_json(const json& body) {
  PictureState state;
  if (!body.is_object()) return Error{"the picture's state is not an object"};
  for (const char* key : {"isolate", "hide"}) {
    if (!body.contains(key)) continue;
    if (!body[key].is_array()) return Error{std::string(key) + " is not a list of names"};
    Result<std::vector<std::string>> names = names_from(body, key);
    if (!names) return Error{names.error()};
    (std::string_view(key) == "isolate" ? state.isolate : state.hide) = std::move(names.value());
  }
  if (body.contains("section")) {
    const json& section = body["section"];
    // A missing member is read as null, which fails its type test, so an incomplete section gets
    // the same error as a mistyped one.
    if (!section.is_object() || !section.value("axis", json()).is_string() || !section.value("at", json()).is_number() ||
        !section.value("flip", json()).is_boolean()) {
      return Error{"the section is not {axis, at, flip}"};
    }
    // Field by field: a member put between them (at_mm) must not take another's value.
    Section read;
    read.axis = section["axis"].get<std::string>();
    read.at = section["at"].get<double>();
    read.flip = section["flip"].get<bool>();
    state.section = read;
  }
  if (body.contains("ground")) {
    if (!body["ground"].is_boolean()) return Error{"ground is not true or false"};
    state.ground = body["ground"].get<bool>();
  }
  state.kicad = body.value("kicad", false);
  return state;
}

// `kicad` is not applied here, and a state that sets nothing else returns without touching the
// preview.
Status apply_picture_state(SharedContext& shared, const PictureState& state) {
  if (!state.isolate && !state.hide && !state.section && !state.ground) return Done{};
  // Checked before the first change, so a refused state leaves the preview as it was.
  if (Status named = check_names(shared, state); !named) return named;
  {
    std::lock_guard guard(shared.lock);
    ViewState& view = shared.context.view;
    if (state.isolate) view.isolated = each_once(*state.isolate);
    if (state.hide) view.hidden = each_once(*state.hide);
    if (state.section) view.section = *state.section;
    if (state.ground) shared.context.toggles.items["ground"] = *state.ground;
    // One step for the whole set, made under the same lock, so a reader holding the lock never
    // sees the new number with half of the changes.
    ++shared.context.toggles.seq;
  }
  // Notified after the lock is released, so those who wake find the context complete and need not
  // wait for this thread. Without a live hub there is nobody to wake.
  if (shared.live != nullptr) shared.live->changes.notify();
  return Done{};
}

}  // namespace qv
