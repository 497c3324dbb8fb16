/*
 * Decides which wiki the skill document comes from and turns the reply into text. An origin from
 * the environment is split into scheme and authority, its host and port are checked, and plain
 * http is refused off loopback; the built-in origin skips these checks. skill_source_url() appends
 * a path that starts with a slash, which is why an origin must not end in one. skill_text()
 * unwraps a JSON reply, and is_blank() decodes UTF-8 to spot an empty document.
 */
#include "skill/skill_source.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "platform/text.h"

namespace qv {
namespace {

// True for empty text as well, so callers test for emptiness themselves.
bool all_of(std::string_view text, bool (*allowed)(char)) {
  for (char c : text) {
    if (!allowed(c)) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_or_colon(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}
bool is_name_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
         c == '_';
}

bool is_port(std::string_view digits) {
  // At most five digits, so strtol cannot overflow; "65536" gets past this line and fails the
  // range test, as does "0".
  if (digits.empty() || digits.size() > 5 || !all_of(digits, is_digit)) return false;
  const long value = std::strtol(std::string(digits).c_str(), nullptr, 10);
  return value >= 1 && value <= 65535;
}

// Dotted-quad 127.x.y.z: all of 127.0.0.0/8 answers on the loopback device.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  std::string_view first;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || !all_of(part, is_digit) || std::atoi(std::string(part).c_str()) > 255) {
      return false;
    }
    if (parts++ == 0) first = part;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4 && first == "127";
}

bool is_loopback(std::string_view host) {
  const std::string lower = ascii_lower(host);
  return lower == "localhost" || lower == "[::1]" || is_loopback_ipv4(lower);
}

// Splits "host[:port]" and checks both; the host keeps its brackets.
bool split_authority(std::string_view authority, std::string_view& host) {
  std::size_t host_end = 0;
  if (authority.starts_with('[')) {
    host_end = authority.find(']');
    if (host_end == std::string_view::npos || host_end == 1 ||
        !all_of(authority.substr(1, host_end - 1), is_hex_or_colon)) {
      return false;
    }
    ++host_end;
  } else {
    // Without a colon find() gives npos, which min() turns into the whole length.
    host_end = std::min(authority.find(':'), authority.size());
    if (host_end == 0 || !all_of(authority.substr(0, host_end), is_name_char)) return false;
  }
  host = authority.substr(0, host_end);
  const std::string_view rest = authority.substr(host_end);
  // After the host may come nothing, or a colon and a port. A path or trailing slash fails here or
  // in the host check above.
  return rest.empty() || (rest.front() == ':' && is_port(rest.substr(1)));
}

// The code point at `pos` of valid UTF-8, and how many bytes it takes.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned char lead = byte(0);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut short by the end of the text yields U+FFFD and a length of one, so the caller
  // still advances and nothing past the end is read.
  if (pos + length > s.size()) {
    length = 1;
    return 0xFFFD;
  }
  if (length == 1) return lead;
  // Keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. For E3 80 80 that is 3,
  // then 0xC0, then 0x3000, the ideographic space.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
  return cp;
}

// The White_Space property of the Unicode character database.
bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on a chain of
// string additions that starts from a literal.
Error origin_error(std::string_view text, std::string_view why) {
  std::string message = "'";
  message.append(text).append("' ").append(why);
  return Error{message};
}

}  // namespace

Result<WikiOrigin> parse_wiki_origin(std::string_view text) {
  WikiOrigin wiki{std::string(text), true};
  const std::string lower = ascii_lower(text);
  std::string_view authority = text;
  if (lower.starts_with("https://")) {
    authority.remove_prefix(8);
  } else if (lower.starts_with("http://")) {
    authority.remove_prefix(7);
    wiki.https = false;
  } else {
    authority = {};
  }
  std::string_view host;
  if (authority.empty() || !split_authority(authority, host)) {
    return origin_error(text,
                        "is not an origin: expected https://host or https://host:port, with no "
                        "path and no trailing slash");
  }
  if (!wiki.https && !is_loopback(host)) {
    return origin_error(text, "uses plain http://, which is accepted only for a loopback host; use https://");
  }
  return wiki;
}

Result<WikiOrigin> wiki_origin_from_env() {
  const char* value = std::getenv(WIKI_ORIGIN_VARIABLE);
  if (value == nullptr || value[0] == '\0') return WikiOrigin{std::string(BUILTIN_WIKI_ORIGIN), true};
  return parse_wiki_origin(value);
}

std::string skill_source_url(const WikiOrigin& wiki) {
  return wiki.origin + "/api/v1/pages/app/qorin-vistel/skill_source";
}

std::string skill_text(const std::string& body) {
  // With exceptions off, bad JSON gives a discarded value, which is not an object, so the body is
  // returned as plain text.
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_object()) {
    const auto member = reply.find("skill_source");
    if (member != reply.end() && member->is_string()) return member->get<std::string>();
  }
  return body;
}

bool is_blank(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t length = 1;
    if (!is_unicode_space(decode_at(utf8, pos, length))) return false;
    pos += length;
  }
  return true;
}

}  // namespace qv
