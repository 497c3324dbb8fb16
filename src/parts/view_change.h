// One change of the view state, as POST /api/view carries it: read from the
// request body, checked, applied, and told in the server's log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parts/view_state.h"
#include "platform/result.h"

namespace qv {

struct ViewChange {
  std::string action;              // hide, show, show-all, isolate, select or section
  std::vector<std::string> names;  // hide, show, isolate; select: none (clear) or one
  std::optional<std::string> axis;
  std::optional<double> at;
  std::optional<double> at_mm;
  std::optional<bool> flip;
};

// The body as a change, or the refusal's text.
Result<ViewChange> parse_view_change(std::string_view body);

// Whether the change names parts, which must then be in the model.
bool names_parts(const ViewChange& change);

void apply_view_change(const ViewChange& change, ViewState& view);

// "[view] hide R1, C3": one line, names as JSON strings when they hold
// control characters.
std::string view_log_line(const ViewChange& change);

}  // namespace qv
