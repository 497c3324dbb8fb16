// What the open pages show of a model's parts: hidden, isolated, selected,
// and the section plane. Part of the preview's state beside the toolbar.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qv {

struct Section {
  std::string axis = "off";  // off, x, y or z: world axes of the scene the page shows (Z up)
  double at = 0.5;           // a fraction of the box of what the page shows, along the axis
  std::optional<double> at_mm;  // given: where the plane lies on the axis, in millimetres; wins over `at`
  bool flip = false;         // false keeps what lies below the plane, true what lies above
};

struct ViewState {
  std::vector<std::string> hidden;    // in the order they were hidden, each once
  std::vector<std::string> isolated;  // empty: no isolation
  std::optional<std::string> selected;
  Section section;
};

// {"hidden":[...],"isolated":[...],"section":{"at","atMm" when set,"axis","flip"},"selected":name|null}
nlohmann::json view_json(const ViewState& view);

}  // namespace qv
