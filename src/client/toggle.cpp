/*
 * Reads on/off words, settles which port a command talks to, and posts one toggle to it over
 * loopback HTTP. post_toggle does no ownership check of its own, so its port should come from
 * preview_port, which makes that check or finds a preview itself. The answer then goes through
 * refusal_in, so that a refusal carried by a successful reply ends as an Error, like a request
 * that never got through.
 */
#include "client/toggle.h"

#include <nlohmann/json.hpp>

#include "platform/http_client.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "client/discover.h"
#include "client/verified_preview.h"
#include "protocol.h"

namespace qv {
namespace {

std::string base_url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace

// Parsing runs without exceptions: broken text becomes a discarded value, which is no object and
// so no refusal. Only a real boolean false counts, so {"ok":0} and {"ok":"false"} both give
// nullopt.
std::optional<std::string> refusal_in(const std::string& body) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  const auto ok = reply.find("ok");
  if (ok == reply.end() || !ok->is_boolean() || ok->get<bool>()) return std::nullopt;
  const auto error = reply.find("error");
  if (error != reply.end() && error->is_string()) return error->get<std::string>();
  return body;
}

std::optional<bool> parse_on(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "on" || lower == "true" || lower == "1" || lower == "yes") return true;
  if (lower == "off" || lower == "false" || lower == "0" || lower == "no") return false;
  return std::nullopt;
}

std::string unknown_state_message(std::string_view text) {
  return "'" + utf8_lossy(text) + "' is neither on nor off; say on or off (or true/false, yes/no, 1/0)";
}

std::string encode_query_value(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: as a negative char, c >> 4 would index before the start of hex. For
  // 0xC3 the two halves are 12 and 3, which gives %C3.
  for (unsigned char c : value) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

Result<std::uint16_t> preview_port(std::uint16_t port, const std::optional<std::string>& file,
                                   std::vector<std::string>* skipped) {
  // A file decides even when a port is given too; that port is then neither checked nor used.
  if (file) return port_showing(*file, skipped);
  if (port != 0) {
    if (const Status owner = verify_port_owner(port); !owner) {
      return Error{"what listens on :" + std::to_string(port) + " is not a preview of yours: " + owner.error()};
    }
    return port;
  }
  PreviewScan scan = scan_ports();
  // Copied before the empty check, so the caller learns why previews were passed over even when
  // the result is an error.
  if (skipped != nullptr) skipped->insert(skipped->end(), scan.skipped.begin(), scan.skipped.end());
  if (scan.previews.empty()) return Error{"no running qorin-vistel found on ports " + std::string(PREVIEW_PORTS)};
  return scan.previews.front().port;
}

std::string preview_port_hint(const std::optional<std::string>& file) {
  return file ? FILE_NOT_SHOWN_HINT : "pass --port <PORT> explicitly";
}

Result<ToggleReply> post_toggle(std::uint16_t port, const std::string& name, bool on) {
  const std::string url = base_url(port) + "/api/toggle?name=" + encode_query_value(name) +
                          "&on=" + (on ? "true" : "false");
  const HttpReply reply = http_request({.method = "POST", .url = url});
  // A reply of which only the body failed is no error: it goes on with an empty body, in which
  // refusal_in finds no refusal, so the toggle counts as taken.
  if (!reply.ok && !reply.body_failed) return Error{reply.error};
  // A body that cannot be read (or is not UTF-8) shows as empty.
  const std::string body = reply.ok && is_valid_utf8(reply.body) ? reply.body : "";
  if (const std::optional<std::string> refusal = refusal_in(body)) return Error{*refusal};
  return ToggleReply{body};
}

}  // namespace qv
