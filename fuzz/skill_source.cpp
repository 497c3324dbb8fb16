// The "skill_source" choice and the wiki origin it is fetched from. Input:
// the origin text (as QORIN_VISTEL_WIKI_ORIGIN would give it) on the first
// line, the wiki's reply body after it.
// Promised: a JSON object reply with a string "skill_source" gives that
// string, escapes resolved; any other reply is the document itself,
// unchanged; a blank document is one of Unicode white space only; an origin
// is accepted only as https://host[:port], or http:// for a loopback host,
// and the request goes to that origin's skill_source path.
#include <cctype>

#include <nlohmann/json.hpp>

#include "check.h"
#include "platform/utf8.h"
#include "skill/skill_source.h"

namespace {

bool is_white(std::string_view utf8_char) {
  static const std::string_view spaces[] = {
      "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view s : spaces) if (s == utf8_char) return true;
  // U+2000 to U+200A
  return utf8_char.size() == 3 && utf8_char.substr(0, 2) == "\xE2\x80" &&
         static_cast<unsigned char>(utf8_char[2]) <= 0x8A;
}

// Only for valid UTF-8: every character white space.
bool blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (!is_white(text.substr(i, n))) return false;
    i += n;
  }
  return true;
}

bool is_loopback(std::string host) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost" || host == "[::1]") return true;
  int parts = 0, first = -1;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(part) > 255) {
      return false;
    }
    if (parts++ == 0) first = std::stoi(part);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4 && first == 127;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = qv::fuzz::split_lines(qv::fuzz::as_text(data, size), 2);
  const std::string_view origin_text = parts[0];
  const std::string body(parts.size() > 1 ? parts[1] : std::string_view());

  const std::string text = qv::skill_text(body);
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_object() && reply.contains("skill_source") && reply["skill_source"].is_string()) {
    QV_CHECK(text == reply["skill_source"].get<std::string>(), "the skill_source member");
  } else {
    QV_CHECK(text == body, "a reply that is not such an object is the document as it came");
  }
  // Any document wrapped by the wiki comes back out whole.
  const std::string wrapped = nlohmann::json{{"skill_source", qv::utf8_lossy(body)}, {"v", 1}}.dump();
  QV_CHECK(qv::skill_text(wrapped) == qv::utf8_lossy(body), "a wrapped document comes back whole");

  // install reads the body as UTF-8, invalid sequences replaced, so the
  // document it judges and writes is always valid text.
  const std::string document = qv::skill_text(qv::utf8_lossy(body));
  QV_CHECK(qv::is_valid_utf8(document), "the document is UTF-8 text");
  QV_CHECK(qv::is_blank(document) == blank(document), "blank means Unicode white space only");

  const qv::Result<qv::WikiOrigin> wiki = qv::parse_wiki_origin(origin_text);
  if (wiki) {
    const std::string& origin = wiki.value().origin;
    QV_CHECK(!origin.ends_with("/"), "no trailing slash: " + origin);
    QV_CHECK(origin.find_first_of("/?#@ \r\n", origin.find("//") + 2) == std::string::npos,
             "an origin holds no path, query, user or space: " + origin);
    if (!wiki.value().https) {
      std::string host = origin.substr(7);
      const std::size_t colon = host.rfind(':');
      if (!host.starts_with("[") && colon != std::string::npos) host.resize(colon);
      if (host.starts_with("[")) host.resize(host.find(']') + 1);
      QV_CHECK(is_loopback(host), "plain http only for a loopback host: " + origin);
    }
    QV_CHECK(qv::skill_source_url(wiki.value()) == origin + "/api/v1/pages/app/qorin-vistel/skill_source",
             "the request path");
  }
  return 0;
}
