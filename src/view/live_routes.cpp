#include "view/live_routes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/utf8.h"
#include "view/watch.h"

namespace qv {
namespace {

using Clock = LiveHub::Clock;

constexpr std::string_view SNAPSHOT_PATH = "/api/snapshot";
constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";
constexpr const char* VIEWS[] = {"iso", "top", "bottom", "front", "back", "left", "right"};
// Finished pictures nobody fetched, and requests nobody answered, are
// dropped after this long so a forgotten one never holds memory for good.
constexpr std::chrono::seconds FORGET_AFTER{120};
// Each may hold a picture until it is fetched or forgotten.
constexpr std::size_t MAX_WAITING_SNAPSHOTS = 16;

Response json_text(std::string body) {
  Response r;
  r.content_type = "application/json";
  r.cache_control = "no-store";
  r.body = std::move(body);
  return r;
}

Response json(const nlohmann::json& body) { return json_text(body.dump()); }

// Error texts carry bytes from queries, which need not be UTF-8; JSON must be.
Response refusal(const std::string& error) { return json({{"error", utf8_lossy(error)}, {"ok", false}}); }

std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parse_id(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Calls `each(key, value)` for every key=value pair of a query.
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

std::string query_value(std::string_view query, std::string_view wanted) {
  std::string found;
  for_each_pair(query, [&](std::string_view key, std::string_view value) {
    if (key == wanted) found = value;
  });
  return found;
}

// The page sends its message with encodeURIComponent.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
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

bool page_is_open(const LiveHub& hub, Clock::time_point now) {
  return hub.last_poll && now - *hub.last_poll <= PAGE_GONE_AFTER;
}

void forget_old_jobs(LiveHub& hub, Clock::time_point now) {
  std::erase_if(hub.jobs, [now](const auto& entry) { return now - entry.second.changed_at > FORGET_AFTER; });
}

// POST /api/snapshot?view=V&width=W&height=H: queue a picture for the next poll.
Response ask_snapshot(LiveHub& hub, std::string_view query) {
  std::variant<SnapshotAsk, std::string> parsed = parse_snapshot_query(query);
  if (auto* error = std::get_if<std::string>(&parsed)) return refusal(*error);
  const SnapshotAsk& ask = std::get<SnapshotAsk>(parsed);
  const Clock::time_point now = Clock::now();
  std::lock_guard guard(hub.lock);
  if (!page_is_open(hub, now)) return refusal("no page");
  forget_old_jobs(hub, now);
  if (hub.jobs.size() >= MAX_WAITING_SNAPSHOTS) return refusal("too many pictures waiting; try again shortly");
  const std::uint64_t id = hub.next_id++;
  SnapshotJob& job = hub.jobs[id];
  job.view = ask.view;
  job.width = ask.width;
  job.height = ask.height;
  job.changed_at = now;
  return json({{"id", id}, {"ok", true}});
}

// GET /api/snapshot/ID: the PNG once the page has sent it; until then {"done":false}.
Response fetch_snapshot(LiveHub& hub, std::uint64_t id) {
  std::lock_guard guard(hub.lock);
  auto found = hub.jobs.find(id);
  if (found == hub.jobs.end()) return refusal("unknown snapshot " + std::to_string(id));
  SnapshotJob& job = found->second;
  if (job.state == SnapshotJob::State::Failed) {
    Response r = refusal(job.error);
    hub.jobs.erase(found);
    return r;
  }
  if (job.state != SnapshotJob::State::Done) return json({{"done", false}, {"ok", true}});
  Response r;
  r.content_type = "image/png";
  r.cache_control = "no-store";
  r.body = std::move(job.png);
  hub.jobs.erase(found);
  return r;
}

// POST /api/snapshot/ID from a page: the PNG as the body, or ?error=TEXT.
Response deliver_snapshot(LiveHub& hub, std::uint64_t id, std::string_view query, std::string body) {
  std::lock_guard guard(hub.lock);
  auto found = hub.jobs.find(id);
  if (found == hub.jobs.end()) return refusal("unknown snapshot " + std::to_string(id));
  SnapshotJob& job = found->second;
  if (job.state == SnapshotJob::State::Done || job.state == SnapshotJob::State::Failed) {
    return refusal("snapshot " + std::to_string(id) + " already answered");
  }
  const std::string error = percent_decoded(query_value(query, "error"));
  if (!error.empty()) {
    job.state = SnapshotJob::State::Failed;
    job.error = "the page could not draw it: " + error;
  } else if (!body.starts_with(PNG_SIGNATURE)) {
    job.state = SnapshotJob::State::Failed;
    job.error = "the page sent something that is not a PNG";
  } else {
    job.state = SnapshotJob::State::Done;
    job.png = std::move(body);
  }
  job.changed_at = Clock::now();
  return json({{"ok", true}});
}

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
  return std::nullopt;
}

}  // namespace

void LiveHub::bump_revision() {
  std::lock_guard guard(lock);
  ++revision;
}

std::variant<SnapshotAsk, std::string> parse_snapshot_query(std::string_view query) {
  SnapshotAsk ask;
  std::string error;
  for_each_pair(query, [&](std::string_view key, std::string_view value) {
    if (key == "view") {
      const bool known = std::find(std::begin(VIEWS), std::end(VIEWS), value) != std::end(VIEWS);
      if (!known) error = "unknown view: " + std::string(value);
      else ask.view = value;
    } else if (key == "width" || key == "height") {
      const std::optional<int> side = parse_int(value);
      if (!side || *side < 1 || *side > MAX_SNAPSHOT_SIDE) {
        error = std::string(key) + " must be 1 to " + std::to_string(MAX_SNAPSHOT_SIDE);
      } else {
        (key == "width" ? ask.width : ask.height) = *side;
      }
    }
  });
  if (!error.empty()) return error;
  return ask;
}

std::string events_json(LiveHub& hub, Clock::time_point now) {
  std::lock_guard guard(hub.lock);
  hub.last_poll = now;
  nlohmann::json body = {{"revision", hub.revision}};
  for (auto& [id, job] : hub.jobs) {
    const bool offered_long_ago = job.state == SnapshotJob::State::Taken && now - job.changed_at > RETAKE_AFTER;
    if (job.state != SnapshotJob::State::Pending && !offered_long_ago) continue;
    job.state = SnapshotJob::State::Taken;
    job.changed_at = now;
    body["snapshot"] = {{"height", job.height}, {"id", id}, {"view", job.view}, {"width", job.width}};
    break;
  }
  return body.dump();
}

void start_live_reload(const PreviewContext& context, bool local_source, LiveHub& hub) {
  if (!local_source) return;
  const Status watching = watch_file(context.file_path, context.kind, [&hub] { hub.bump_revision(); });
  if (!watching) {
    const std::string warning = "(warning) live reload is off: " + watching.error() + "\n";
    std::fwrite(warning.data(), 1, warning.size(), stderr);
  }
}

std::optional<Response> live_route(const Request& request, std::string_view path, std::string_view query,
                                   SharedContext& shared) {
  if (shared.live == nullptr) return std::nullopt;
  if (path == "/api/events") {
    if (request.method != "GET") return std::nullopt;
    return json_text(events_json(*shared.live, Clock::now()));
  }
  return snapshot_route(request, path, query, *shared.live);
}

}  // namespace qv
