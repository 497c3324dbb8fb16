// The HTML escape and the page fill. Input: the title on the first line, a
// page template after it (the real templates' shape comes from the seeds).
// Promised: the escaped title holds no "<", ">" or double quote and reads
// back to the title; the filled page never holds a raw "<", ">" or double
// quote that came from the title, on any template; a template without
// placeholders comes back unchanged.
#include "check.h"
#include "view/page.h"

namespace {

using qv::fuzz::count_of;

std::string unescape(std::string_view text) {
  static const std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool matched = false;
    for (const auto& [entity, c] : entities) {
      if (text.substr(i, entity.size()) == entity) {
        out += c;
        i += entity.size();
        matched = true;
        break;
      }
    }
    QV_CHECK(matched || text[i] != '&', "a bare ampersand in the escaped title");
    if (!matched) out += text[i++];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = qv::fuzz::split_lines(qv::fuzz::as_text(data, size), 2);
  const std::string title(parts[0]);
  const std::string_view tmpl = parts.size() > 1 ? parts[1] : std::string_view();

  const std::string escaped = qv::html_escape(title);
  for (char c : {'<', '>', '"'}) QV_CHECK(count_of(escaped, c) == 0, "raw markup in " + escaped);
  QV_CHECK(unescape(escaped) == title, "escape must read back to the title");
  QV_CHECK(count_of(escaped, '\'') == count_of(title, '\''), "apostrophes stay as they are");

  for (bool apply_zup : {true, false}) {
    const std::string page = qv::fill_page(tmpl, title, apply_zup);
    // No replacement text holds markup, so every "<", ">" and quote of the
    // page is one the template already had.
    for (char c : {'<', '>', '"'}) {
      QV_CHECK(count_of(page, c) == count_of(tmpl, c), std::string("a raw ") + c + " from the title");
    }
    if (tmpl.find("__") == std::string_view::npos) QV_CHECK(page == tmpl, "nothing to fill");
  }
  return 0;
}
