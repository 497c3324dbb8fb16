// The toolbar state API: manifest, state and toggle bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "view/context.h"

namespace qv {

struct ToggleQuery {
  std::optional<std::string> name;
  std::optional<bool> on;
};

ToggleQuery parse_toggle_query(std::string_view query);

std::string manifest_json(const PreviewContext& context);
// {"seq","toggles"} as ever, and "view": the parts shown and the section.
std::string state_json(const ToggleState& toggles, const ViewState& view);

// POST /api/toggle: takes the context lock only to apply the change; writes
// the "[toggle]" log line for an accepted toggle.
std::string handle_toggle(std::string_view query, SharedContext& shared);

}  // namespace qv
