// The key=value pairs of a request's query, as the pages and commands send them.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Calls `each(key, value)` for every key=value pair of a query, in order.
template <class F>
void for_each_pair(std::string_view query, F each) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    each(pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

// The last value given for `wanted`, as sent; empty when there is none.
std::string query_value(std::string_view query, std::string_view wanted);

// %XX sequences turned into their bytes (the pages encode with encodeURIComponent).
std::string percent_decoded(std::string_view text);

}  // namespace qv
