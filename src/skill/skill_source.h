// Where the skill document comes from, and how the wiki's reply becomes
// the text of SKILL.md.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

// The maker's wiki; QORIN_VISTEL_WIKI_ORIGIN, when set and not empty,
// points elsewhere (a self-hosted wiki, a test's stand-in).
inline constexpr std::string_view BUILTIN_WIKI_ORIGIN = "https://wiki.qorin.dev";
inline constexpr const char* WIKI_ORIGIN_VARIABLE = "QORIN_VISTEL_WIKI_ORIGIN";

struct WikiOrigin {
  std::string origin;  // scheme and host, optionally ":port"; no trailing slash
  bool https = true;
};

// `https://host[:port]`, or `http://` for a loopback host only (127.0.0.0/8,
// localhost, [::1]): plain HTTP anywhere else would let anyone on the path
// hand an assistant its instructions.
Result<WikiOrigin> parse_wiki_origin(std::string_view text);

// The environment's origin, or the built-in one when the variable is unset
// or empty.
Result<WikiOrigin> wiki_origin_from_env();

std::string skill_source_url(const WikiOrigin& wiki);

// The "skill_source" string of a JSON object reply, else the body itself.
std::string skill_text(const std::string& body);

// True when the text holds nothing but Unicode white space (or nothing).
bool is_blank(std::string_view utf8);

}  // namespace qv
