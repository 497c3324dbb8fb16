#include "client/snapshot.h"

#include <chrono>
#include <optional>
#include <nlohmann/json.hpp>

#include "platform/http_client.h"
#include "platform/cancel.h"
#include "platform/request_on_interrupt.h"
#include "client/discover.h"
#include "view/proxy.h"
#include "client/toggle.h"

namespace qv {
namespace {

// A software renderer on a busy machine has taken half a minute over one
// picture; a page that never answers must still not hold the command for ever.
constexpr std::chrono::seconds ANSWER_LIMIT{60};
constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

std::string base_url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

std::string picture_target(std::uint64_t id) { return "/api/snapshot/" + std::to_string(id); }

Result<nlohmann::json> parse_reply(const HttpReply& reply) {
  if (!reply.ok) return Error{"snapshot failed: " + reply.error};
  nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
  if (!body.is_object()) return Error{"snapshot failed: the preview answered something that is not JSON"};
  return body;
}

Error refused(std::uint16_t port, const nlohmann::json& body) {
  const std::string error = body.value("error", std::string("no answer"));
  if (error == "no page") {
    return Error{std::string(NO_PAGE_ERROR) + "; open " + fill_proxy_url(proxy_url_template(), port) + " first"};
  }
  return Error{"snapshot failed: " + error};
}

// What a preview answers the ask: the picture, or the id to ask for it by
// (a preview of an older build, which does not hold the ask).
struct Asked {
  std::optional<std::string> png;
  std::uint64_t id = 0;
};

// Asks for the picture with wait=1: the preview holds the request until
// the page has answered, and that request is the picture's place in its
// queue, given up when this process ends, however it ends.
Result<Asked> ask_for(std::uint16_t port, const SnapshotAsk& ask, const PictureWait& waiting) {
  std::string url = base_url(port) + "/api/snapshot?" + (ask.sheet ? std::string("sheet=1") : "view=" + encode_query_value(ask.view));
  if (ask.width) url += "&width=" + std::to_string(ask.width);
  if (ask.height) url += "&height=" + std::to_string(ask.height);
  url += "&wait=1";
  const long limit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(ANSWER_LIMIT).count() + 10'000;
  const auto asked = std::chrono::steady_clock::now();
  // Asked at least once a second while the request is held.
  const auto still_wanted = [&] {
    if (waiting) waiting(std::nullopt, std::chrono::steady_clock::now() - asked);
    return cancel_requested();  // an MCP client's cancel
  };
  const HttpReply reply =
      http_request({.method = "POST", .url = url, .timeout_ms = limit_ms, .cancelled = still_wanted});
  if (!reply.ok && cancel_requested()) return Error{"snapshot failed: " + CANCELLED};
  if (reply.ok && reply.body.starts_with(PNG_SIGNATURE)) return Asked{reply.body, 0};
  const Result<nlohmann::json> body = parse_reply(reply);
  if (!body) return Error{body.error()};
  if (body.value().value("ok", false) && body.value().contains("id") && body.value()["id"].is_number_unsigned()) {
    return Asked{std::nullopt, body.value()["id"].get<std::uint64_t>()};
  }
  return refused(port, body.value());
}

// Asks until the page has answered or the time is up. The preview holds
// each request until the answer comes or a second has passed, so the
// picture is here as soon as the page sends it.
Result<std::string> collect(std::uint16_t port, std::uint64_t id, const PictureWait& waiting) {
  const std::string url = base_url(port) + picture_target(id);
  const auto asked = std::chrono::steady_clock::now();
  const auto deadline = asked + ANSWER_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waiting) waiting(id, std::chrono::steady_clock::now() - asked);
    if (cancel_requested()) return Error{"snapshot failed: " + CANCELLED};  // an MCP client's cancel
    const HttpReply reply = http_request({.method = "GET", .url = url});
    if (reply.ok && reply.body.starts_with(PNG_SIGNATURE)) return reply.body;
    const Result<nlohmann::json> body = parse_reply(reply);
    if (!body) return Error{body.error()};
    if (!body.value().value("ok", false)) return refused(port, body.value());
  }
  return Error{"snapshot failed: the page did not send a picture within " + std::to_string(ANSWER_LIMIT.count()) +
               " s"};
}

}  // namespace

void withdraw_picture(std::uint16_t port, std::uint64_t id) {
  http_request({.method = "DELETE", .url = base_url(port) + picture_target(id), .timeout_ms = 1000});
}

Result<std::string> preview_picture(std::uint16_t port, const SnapshotAsk& ask, bool withdraw_on_interrupt,
                                    const PictureWait& waiting) {
  const Result<Asked> asked = ask_for(port, ask, waiting);
  if (!asked) return Error{asked.error()};
  if (asked.value().png) return *asked.value().png;
  const std::uint64_t id = asked.value().id;
  if (withdraw_on_interrupt) request_on_interrupt(port, "DELETE", picture_target(id));
  Result<std::string> png = collect(port, id, waiting);
  if (withdraw_on_interrupt) clear_request_on_interrupt();
  // Asking for a picture leaves it with the preview, so that nobody else's
  // request takes it: it is let go of here, had or not.
  withdraw_picture(port, id);
  return png;
}

}  // namespace qv
