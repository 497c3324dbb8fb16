/*
 * Makes the page for one request from a template by three replacements in turn: the title escaped
 * for HTML, the flag as the bare word true or false, and the version.
 */
#include "view/page.h"

#include "platform/text.h"
#include "view/proxy.h"

namespace qv {

std::string html_escape(std::string_view text) {
  std::string out = replace_all(text, "&", "&amp;");
  out = replace_all(out, "<", "&lt;");
  out = replace_all(out, ">", "&gt;");
  return replace_all(out, "\"", "&quot;");
}

std::string fill_page(std::string_view page_template, const std::string& title, bool apply_zup) {
  std::string page = replace_all(page_template, "__TITLE__", html_escape(title));
  page = replace_all(page, "__APPLY_ZUP__", apply_zup ? "true" : "false");
  return replace_all(page, "__VERSION__", VERSION);
}

}  // namespace qv
