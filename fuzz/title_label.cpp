// The tab label cut from a title. Promised: at most 40 bytes; a title of 40
// bytes or fewer is the label unchanged; a longer one becomes "…" and the
// end of the title (its last 37 bytes, less the few bytes of a character
// the cut would split); a valid UTF-8 title gives a valid UTF-8 label, and
// so does the display name and the tab's initial state built from it.
#include <nlohmann/json.hpp>

#include "check.h"
#include "platform/utf8.h"
#include "tab/tab.h"
#include "view/source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view title = qv::fuzz::as_text(data, size);
  const std::string label = qv::title_label(title);
  constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

  QV_CHECK(label.size() <= 40, "label of " + std::to_string(label.size()) + " bytes");
  if (title.size() <= 40) {
    QV_CHECK(label == title, "a short title is its own label");
  } else {
    QV_CHECK(label.starts_with(ELLIPSIS), "a cut label starts with the ellipsis");
    const std::string_view tail = std::string_view(label).substr(ELLIPSIS.size());
    QV_CHECK(title.ends_with(tail), "the label keeps the end of the title");
    if (qv::is_valid_utf8(title)) {
      // Only the continuation bytes of one character can be dropped.
      QV_CHECK(tail.size() >= 34, "cut too deep: " + std::to_string(tail.size()) + " bytes kept");
    }
  }
  if (qv::is_valid_utf8(title)) {
    QV_CHECK(qv::is_valid_utf8(label), "label of a valid title is valid UTF-8");
  }

  // Whatever the title, the state handed to qorin-cli is JSON that reads
  // back to the display name (lossily decoded).
  const std::string display_name = "vistel — " + label;
  const std::string state = qv::initial_state_json(display_name, "http://127.0.0.1:1/", std::nullopt);
  const nlohmann::json parsed = nlohmann::json::parse(state);
  QV_CHECK(parsed["displayName"] == qv::utf8_lossy(display_name), state);
  QV_CHECK(parsed.dump() == state, "state not compact or out of order: " + state);
  return 0;
}
