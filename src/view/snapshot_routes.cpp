#include "view/snapshot_routes.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/utf8.h"
#include "view/query.h"

namespace qv {
namespace {

using Clock = LiveHub::Clock;

constexpr std::string_view SNAPSHOT_PATH = "/api/snapshot";
// How long one request of the command waits for the page's answer: it
// learns of the picture at once, and still only ever makes short requests.
constexpr std::chrono::seconds COLLECT_WAIT{1};

Response json(const nlohmann::json& body) { return json_response(body.dump(), "no-store"); }

// Error texts carry bytes from queries, which need not be UTF-8; JSON must be.
Response refusal(const std::string& error) { return json({{"error", utf8_lossy(error)}, {"ok", false}}); }

std::optional<std::uint64_t> parse_id(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// POST /api/snapshot?view=V&width=W&height=H: queue a picture for the next poll.
Response ask_snapshot(LiveHub& hub, std::string_view query) {
  std::variant<SnapshotAsk, std::string> parsed = parse_snapshot_query(query);
  if (auto* error = std::get_if<std::string>(&parsed)) return refusal(*error);
  const Clock::time_point now = Clock::now();
  if (!hub.page_is_open(now)) return refusal("no page");
  const std::variant<std::uint64_t, std::string> added = hub.snapshots.add(std::get<SnapshotAsk>(parsed), now);
  if (auto* error = std::get_if<std::string>(&added)) return refusal(*error);
  hub.changes.notify();  // a page waiting for news takes it at once
  return json({{"id", std::get<std::uint64_t>(added)}, {"ok", true}});
}

// GET /api/snapshot/ID: the PNG once the page has sent it; until then
// {"done":false}, and "no page" once no page has polled for a while: a page
// drawing the picture names it in every poll.
Response fetch_snapshot(LiveHub& hub, std::uint64_t id) {
  SnapshotOutcome outcome = hub.snapshots.collect(id, COLLECT_WAIT);
  switch (outcome.state) {
    case SnapshotOutcome::State::Unknown:
      return refusal("unknown snapshot " + std::to_string(id));
    case SnapshotOutcome::State::Failed:
      return refusal(outcome.error);
    case SnapshotOutcome::State::Waiting:
      if (!hub.page_is_open(Clock::now())) return refusal("no page");
      return json({{"done", false}, {"ok", true}});
    case SnapshotOutcome::State::Done:
      break;
  }
  Response r;
  r.content_type = "image/png";
  r.cache_control = "no-store";
  r.body = std::move(outcome.png);
  return r;
}

// POST /api/snapshot/ID from a page: the PNG as the body, or ?error=TEXT;
// with renderer=TEXT, what it drew with (kept before the answer wakes the
// command, which may ask for it).
Response deliver_snapshot(LiveHub& hub, std::uint64_t id, std::string_view query, std::string body) {
  const std::string error = percent_decoded(query_value(query, "error"));
  hub.note_renderer(utf8_lossy(percent_decoded(query_value(query, "renderer"))));
  if (std::optional<std::string> refused = hub.snapshots.answer(id, std::move(body), error, Clock::now())) {
    return refusal(*refused);
  }
  return json({{"ok", true}});
}

// DELETE /api/snapshot/ID: the command ended without its picture.
Response withdraw_snapshot(LiveHub& hub, std::uint64_t id) {
  if (!hub.snapshots.withdraw(id)) return refusal("unknown snapshot " + std::to_string(id));
  return json({{"ok", true}});
}

}  // namespace

std::optional<Response> snapshot_route(const Request& request, std::string_view path, std::string_view query,
                                       LiveHub& hub) {
  if (path == SNAPSHOT_PATH) {
    if (request.method == "POST") return ask_snapshot(hub, query);
    return std::nullopt;
  }
  if (!path.starts_with(SNAPSHOT_PATH) || path[SNAPSHOT_PATH.size()] != '/') return std::nullopt;
  const std::optional<std::uint64_t> id = parse_id(path.substr(SNAPSHOT_PATH.size() + 1));
  if (!id) return std::nullopt;
  if (request.method == "GET") return fetch_snapshot(hub, *id);
  if (request.method == "POST") return deliver_snapshot(hub, *id, query, request.body);
  if (request.method == "DELETE") return withdraw_snapshot(hub, *id);
  return std::nullopt;
}

}  // namespace qv
