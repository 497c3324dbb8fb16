// What a picture of a file shows beyond its camera: hidden and isolated
// parts, a section, the ground, and whether the model is taken as Z-up
// (KiCad) — the state a preview's page keeps, given with the picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "parts/view_state.h"
#include "platform/result.h"
#include "view/context.h"

namespace qv {

// An aspect left unset keeps what the preview shows now.
struct PictureState {
  std::optional<std::vector<std::string>> isolate;  // empty: no isolation
  std::optional<std::vector<std::string>> hide;
  std::optional<Section> section;
  std::optional<bool> ground;
  bool kicad = false;  // chosen when the preview opens, never changed on it
};

// Every aspect set: what is not asked is the default (nothing hidden or
// isolated, no section, the ground on), so an earlier call's state never
// shows in a later picture.
PictureState whole_picture_state(PictureState state);

// "z:0.5" or "z:0.5:flip" (also "off"); the error names what is wrong.
Result<Section> parse_section_text(std::string_view text);

// For the kept renderer's request line, and back.
nlohmann::json picture_state_json(const PictureState& state);
Result<PictureState> picture_state_from_json(const nlohmann::json& body);

// Sets the aspects `state` sets on the preview, for its pages' next
// picture: part names are checked against the model's parts first (an
// unknown one is refused with the names near it), and nothing changes then.
Status apply_picture_state(SharedContext& shared, const PictureState& state);

}  // namespace qv
