/*
 * Picks a raw value out of a query by its key and turns percent escapes into bytes. Split before
 * decoding, or a decoded & or = would pass for a separator.
 */
#include "view/query.h"

#include <charconv>

namespace qv {

std::string query_value(std::string_view query, std::string_view wanted) {
  std::string found;
  for_each_pair(query, [&](std::string_view key, std::string_view value) {
    if (key == wanted) found = value;
  });
  return found;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    // Both digits must be hex: "%41" gives "A", while "%4G" and a trailing "%4" stay as they are.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qv
