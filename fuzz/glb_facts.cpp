// What `info` makes of a model. Input: the text of the JSON chunk; the
// target wraps it in a .glb whose binary chunk holds three positions and
// their indices, so the fuzzer spends its time on the model's structure
// (scenes, nodes, meshes, accessors, views, buffers) rather than on the
// container. Promised: no crash and no sanitizer report whatever the JSON
// claims; a model that reads has finite bounds with min <= max, drawn
// totals of zero without a scene, an error among its listed problems
// exactly when it says it has one, and both reports in their forms.
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "check.h"
#include "glb_input.h"
#include "info/glb_facts.h"
#include "info/report.h"

namespace {

std::string wrapped(std::string_view json_text) {
  const float positions[] = {0, 0, 0, 1, 2, 3, -1, 5, 0.5f};
  const std::uint16_t indices[] = {0, 1, 2, 0};
  std::string bin(sizeof positions + sizeof indices, '\0');
  std::memcpy(bin.data(), positions, sizeof positions);
  std::memcpy(bin.data() + sizeof positions, indices, sizeof indices);
  return qv::fuzz::glb_around(json_text, bin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string glb = wrapped(qv::fuzz::as_text(data, size));
  const qv::Result<qv::GlbFacts> read = qv::read_glb_facts(glb);
  if (!read) return 0;
  const qv::GlbFacts& facts = read.value();
  if (facts.bounds) {
    for (int axis = 0; axis < 3; ++axis) {
      QV_CHECK(std::isfinite(facts.bounds->min[axis]) && std::isfinite(facts.bounds->max[axis]), "finite bounds");
      QV_CHECK(facts.bounds->min[axis] <= facts.bounds->max[axis], "min <= max");
    }
  }
  if (facts.scenes == 0) QV_CHECK(facts.drawn_vertices == 0 && !facts.bounds, "nothing drawn without a scene");
  QV_CHECK(facts.problems.size() <= qv::ProblemList::KEPT + 1, "the problems list is bounded");
  bool listed_error = false;
  for (const qv::Problem& problem : facts.problems) {
    QV_CHECK(!problem.message.empty(), "every problem says something");
    listed_error = listed_error || problem.severity == qv::Severity::Error;
  }
  QV_CHECK(listed_error == facts.has_error, "an error is listed exactly when the model has one");
  const nlohmann::json report = nlohmann::json::parse(qv::glb_json("m.glb", facts), nullptr, false);
  QV_CHECK(report.is_object() && report["problems"].size() == facts.problems.size(), "the JSON report");
  QV_CHECK(qv::glb_text("m.glb", facts).find("problems:") != std::string::npos, "the text report");
  return 0;
}
