/*
 * Turns a view state into JSON with all four keys present; without a selection, "selected" is null
 * rather than left out.
 */
#include "parts/view_state.h"

#include <nlohmann/json.hpp>

namespace qv {

nlohmann::json view_json(const ViewState& view) {
  return {{"hidden", view.hidden},
          {"isolated", view.isolated},
          {"selected", view.selected ? nlohmann::json(*view.selected) : nlohmann::json(nullptr)},
          {"section", {{"axis", view.section.axis}, {"at", view.section.at}, {"flip", view.section.flip}}}};
}

}  // namespace qv
