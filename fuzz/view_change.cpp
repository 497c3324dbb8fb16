// A POST /api/view body, as anyone on the machine may send it. Promised: no
// crash and no sanitizer report whatever the bytes (nesting included); a
// refusal says why; an accepted change applies, leaves a view whose body is
// JSON, and is logged in exactly one line.
#include <nlohmann/json.hpp>

#include "check.h"
#include "parts/view_change.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::Result<qv::ViewChange> change = qv::parse_view_change(qv::fuzz::as_text(data, size));
  if (!change) {
    QV_CHECK(!change.error().empty(), "a refusal says why");
    return 0;
  }
  qv::ViewState view;
  qv::apply_view_change(change.value(), view);
  QV_CHECK(view.section.at >= 0 && view.section.at <= 1, "the section lies within the model");
  const std::string body = qv::view_json(view).dump();
  QV_CHECK(nlohmann::json::parse(body, nullptr, false).is_object(), "the view is JSON");
  const std::string line = qv::view_log_line(change.value());
  QV_CHECK(line.starts_with("[view] ") && line.find('\n') == line.size() - 1, "one log line");
  return 0;
}
