#include "view/snapshot_routes.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/utf8.h"
#include "view/query.h"

namespace qv {
namespace {

using Clock = LiveHub::Clock;

constexpr std::string_view SNAPSHOT_PATH = "/api/snapshot";
// How long one request of the command is held for the page's answer: it
// learns of the picture at once, and still only ever makes short requests.
constexpr std::chrono::seconds COLLECT_WAIT{1};
// How long the command's request that waits for its picture is held: what
// the command itself gives a page.
constexpr std::chrono::seconds HELD_ASK_LIMIT{60};

Response json(const nlohmann::json& body) { return json_response(body.dump(), "no-store"); }

// Error texts carry bytes from queries, which need not be UTF-8; JSON must be.
Response refusal(const std::string& error) { return json({{"error", utf8_lossy(error)}, {"ok", false}}); }

std::optional<std::uint64_t> parse_id(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

Response outcome_reply(LiveHub& hub, std::uint64_t id, SnapshotOutcome outcome) {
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

// The command's request held until the page has answered its picture: the
// PNG or the refusal, and the picture let go of either way.
Response answer_when_drawn(LiveHub& hub, std::uint64_t id) {
  const auto done = [&hub, id](Response reply) {
    hub.snapshots.withdraw(id);
    return reply;
  };
  Response reply = held_response(Clock::now() + HELD_ASK_LIMIT, [&hub, id, done](bool due) -> std::optional<Response> {
    SnapshotOutcome outcome = hub.snapshots.look(id, Clock::now());
    if (outcome.state != SnapshotOutcome::State::Waiting) return done(outcome_reply(hub, id, std::move(outcome)));
    if (!hub.page_is_open(Clock::now())) return done(refusal("no page"));
    if (due) {
      return done(refusal("the page did not send a picture within " + std::to_string(HELD_ASK_LIMIT.count()) + " s"));
    }
    return std::nullopt;
  });
  // A page that stops polling wakes nothing: it is looked for now and then.
  reply.held->recheck = std::chrono::seconds(1);
  reply.held->dropped = [&hub, id] { hub.snapshots.withdraw(id); };
  return reply;
}

// POST /api/snapshot?view=V&width=W&height=H: queue a picture for the next
// poll; its id to ask for it by, or with wait=1 the picture itself.
Response ask_snapshot(LiveHub& hub, std::string_view query) {
  std::variant<SnapshotAsk, std::string> parsed = parse_snapshot_query(query);
  if (auto* error = std::get_if<std::string>(&parsed)) return refusal(*error);
  const Clock::time_point now = Clock::now();
  if (!hub.page_is_open(now)) return refusal("no page");
  const bool held = query_value(query, "wait") == "1";
  const std::variant<std::uint64_t, std::string> added = hub.snapshots.add(std::get<SnapshotAsk>(parsed), now, held);
  if (auto* error = std::get_if<std::string>(&added)) return refusal(*error);
  hub.changes.notify();  // a page waiting for news takes it at once
  const std::uint64_t id = std::get<std::uint64_t>(added);
  if (held) return answer_when_drawn(hub, id);
  return json({{"id", id}, {"ok", true}});
}

// GET /api/snapshot/ID: the PNG once the page has sent it; until then
// {"done":false}, and "no page" once no page has polled for a while: a page
// drawing the picture names it in every poll. Held up to COLLECT_WAIT for
// the answer. The picture stays until its command withdraws it or stops
// asking, so a GET of anyone else takes nothing from it.
Response fetch_snapshot(LiveHub& hub, std::uint64_t id) {
  SnapshotOutcome now = hub.snapshots.look(id, Clock::now());
  if (now.state != SnapshotOutcome::State::Waiting) return outcome_reply(hub, id, std::move(now));
  return held_response(Clock::now() + COLLECT_WAIT, [&hub, id](bool due) -> std::optional<Response> {
    SnapshotOutcome outcome = hub.snapshots.look(id, Clock::now());
    if (outcome.state == SnapshotOutcome::State::Waiting && !due) return std::nullopt;
    return outcome_reply(hub, id, std::move(outcome));
  });
}

// POST /api/snapshot/ID?token=T from the page it was handed to: the PNG as
// the body, or ?error=TEXT; with renderer=TEXT, what it drew with (kept
// before the answer wakes the command, which may ask for it). Any other
// answer is refused and changes nothing, the renderer named included.
Response deliver_snapshot(LiveHub& hub, std::uint64_t id, std::string_view query, std::string body) {
  const std::string token = query_value(query, "token");
  if (!hub.snapshots.awaits_answer(id, token)) {
    return refusal("snapshot " + std::to_string(id) + " was not handed to this page");
  }
  const std::string error = percent_decoded(query_value(query, "error"));
  hub.note_renderer(utf8_lossy(percent_decoded(query_value(query, "renderer"))));
  if (std::optional<std::string> refused = hub.snapshots.answer(id, token, std::move(body), error, Clock::now())) {
    return refusal(*refused);
  }
  hub.changes.notify();  // the command's request held for it is answered at once
  return json({{"ok", true}});
}

// DELETE /api/snapshot/ID: the command is done with its picture, or ended without it.
Response withdraw_snapshot(LiveHub& hub, std::uint64_t id) {
  if (!hub.snapshots.withdraw(id)) return refusal("unknown snapshot " + std::to_string(id));
  hub.changes.notify();
  return json({{"ok", true}});
}

std::optional<std::uint64_t> answer_id(std::string_view path) {
  if (!path.starts_with(SNAPSHOT_PATH) || path.size() <= SNAPSHOT_PATH.size() || path[SNAPSHOT_PATH.size()] != '/') {
    return std::nullopt;
  }
  return parse_id(path.substr(SNAPSHOT_PATH.size() + 1));
}

}  // namespace

std::optional<Response> snapshot_route(const Request& request, std::string_view path, std::string_view query,
                                       LiveHub& hub) {
  if (path == SNAPSHOT_PATH) {
    if (request.method == "POST") return ask_snapshot(hub, query);
    return std::nullopt;
  }
  const std::optional<std::uint64_t> id = answer_id(path);
  if (!id) return std::nullopt;
  if (request.method == "GET") return fetch_snapshot(hub, *id);
  if (request.method == "POST") return deliver_snapshot(hub, *id, query, request.body);
  if (request.method == "DELETE") return withdraw_snapshot(hub, *id);
  return std::nullopt;
}

std::size_t snapshot_answer_allowance(const Request& head, std::string_view path, std::string_view query,
                                      LiveHub& hub) {
  if (head.method != "POST") return 0;
  const std::optional<std::uint64_t> id = answer_id(path);
  if (!id || !hub.snapshots.awaits_answer(*id, query_value(query, "token"))) return 0;
  return MAX_SNAPSHOT_BYTES;
}

}  // namespace qv
