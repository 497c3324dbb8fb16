/*
 * Turns a URI string either into the bytes it carries or into a file path, without touching a file
 * itself. decode_data_uri cuts the string at its first comma, takes the media type and the base64
 * mark from the part before it, and hands the rest to one of two decoders. uri_path refuses a
 * scheme, query or fragment and percent-decodes what is left. Failures come back as an Error in
 * the Result, so a caller gets no half-decoded text.
 */
#include "convert/gltf_uri.h"

#include <cctype>

namespace qv {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // lo is looked up only when hi was a digit, so a cut-off "%4" ends in the error without
    // reading past the end. For "%2e", hi is 2 and lo is 14, which gives 46, the full stop.
    const int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hex_value(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return Error{"a broken percent escape"};
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

Result<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    if (c == '\n' || c == '\r' || c == ' ') continue;
    const int v = base64_value(c);
    if (v < 0) return Error{"data URI: not base64"};
    bits = (bits << 6) | unsigned(v);
    count += 6;
    // The low `count` bits are those not yet written. After "TW" (19 and 22) bits is 1238 and
    // count 12; count drops to 4, and 1238 >> 4 writes 77, an "M". The mask drops bits already
    // written.
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xff);
    }
  }
  return out;
}

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
bool has_scheme(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(uri[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(uri[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool is_data_uri(std::string_view uri) {
  return uri.size() >= 5 && (uri.substr(0, 5) == "data:" || uri.substr(0, 5) == "DATA:");
}

Result<DataUri> decode_data_uri(std::string_view uri) {
  if (!is_data_uri(uri)) return Error{"not a data: URI"};
  const std::size_t comma = uri.find(',');
  if (comma == std::string_view::npos) return Error{"data URI: no comma before its data"};
  std::string_view header = uri.substr(5, comma - 5);
  const std::string_view payload = uri.substr(comma + 1);
  DataUri data;
  bool base64 = false;
  if (header.size() >= 7 && header.substr(header.size() - 7) == ";base64") {
    base64 = true;
    header.remove_suffix(7);
  }
  data.mime = std::string(header.substr(0, header.find(';')));
  Result<std::string> bytes = base64 ? base64_decode(payload) : percent_decode(payload);
  if (!bytes) return Error{bytes.error()};
  data.bytes = std::move(bytes.value());
  return data;
}

Result<std::string> uri_path(std::string_view uri) {
  // These checks see the text still encoded: "a%23b.png" passes and becomes "a#b.png", while a
  // bare "#" is refused as a fragment.
  if (has_scheme(uri)) {
    return Error{"a URI with a scheme (" + std::string(uri.substr(0, uri.find(':') + 1)) +
                 "), not a file beside the model"};
  }
  if (uri.find_first_of("?#") != std::string_view::npos) return Error{"a URI with a query or fragment"};
  return percent_decode(uri);
}

}  // namespace qv
