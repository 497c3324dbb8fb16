// Filling a page template for one request.
#pragma once

#include <string>
#include <string_view>

#include "view/context.h"

namespace qv {

// &, <, > and double quotes become entities; the ampersand first, so the
// entities made after it are not escaped again.
std::string html_escape(std::string_view text);

std::string fill_page(std::string_view page_template, const std::string& title, bool apply_zup);

}  // namespace qv
