// The parts list of a model. Input: the text of the JSON chunk, wrapped in a
// .glb whose binary chunk holds three positions (as for glb_facts), so the
// fuzzer spends its time on scenes, nodes and their names. Promised: no
// crash and no sanitizer report whatever the nodes claim (cycles, repeats,
// chains, missing indices); every name unique and not empty; each parent
// an earlier entry; boxes finite with min <= max, a parent's holding its
// children's; and a body that parses back to the same list.
#include <cmath>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "check.h"
#include "glb_input.h"
#include "parts/part_list.h"

namespace {

std::string wrapped(std::string_view json_text) {
  const float positions[] = {0, 0, 0, 1, 2, 3, -1, 5, 0.5f};
  std::string bin(sizeof positions, '\0');
  std::memcpy(bin.data(), positions, sizeof positions);
  return qv::fuzz::glb_around(json_text, bin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string glb = wrapped(qv::fuzz::as_text(data, size));
  for (const bool upright : {true, false}) {
    const qv::PartList list = qv::read_parts(glb, upright);
    QV_CHECK(list.error.empty() || list.parts.empty(), "an unreadable model has no parts");
    std::set<std::string> names;
    for (std::size_t i = 0; i < list.parts.size(); ++i) {
      const qv::Part& part = list.parts[i];
      QV_CHECK(!part.name.empty() && names.insert(part.name).second, "names are unique and not empty");
      QV_CHECK(part.parent >= -1 && part.parent < int(i), "a parent comes before its children");
      if (!part.box) continue;
      for (int axis = 0; axis < 3; ++axis) {
        QV_CHECK(std::isfinite(part.box->min[axis]) && std::isfinite(part.box->max[axis]), "finite boxes");
        QV_CHECK(part.box->min[axis] <= part.box->max[axis], "min <= max");
      }
      if (part.parent >= 0) {
        const auto& outer = list.parts[std::size_t(part.parent)].box;
        QV_CHECK(outer.has_value(), "a parent's box holds its children's");
        for (int axis = 0; axis < 3; ++axis) {
          QV_CHECK(outer->min[axis] <= part.box->min[axis] && part.box->max[axis] <= outer->max[axis],
                   "a parent's box holds its children's");
        }
      }
    }
    const nlohmann::json body = nlohmann::json::parse(qv::parts_json(list), nullptr, false);
    QV_CHECK(body.is_object() && body["parts"].size() == list.parts.size(), "the body parses back");
  }
  return 0;
}
