#include "parts/view_state.h"

#include <nlohmann/json.hpp>

namespace qv {

nlohmann::json view_json(const ViewState& view) {
  nlohmann::json section = {{"axis", view.section.axis}, {"at", view.section.at}, {"flip", view.section.flip}};
  // Only a cut at a coordinate carries one, so every other reply reads as before.
  if (view.section.at_mm) section["atMm"] = *view.section.at_mm;
  return {{"hidden", view.hidden},
          {"isolated", view.isolated},
          {"selected", view.selected ? nlohmann::json(*view.selected) : nlohmann::json(nullptr)},
          {"section", section}};
}

}  // namespace qv
