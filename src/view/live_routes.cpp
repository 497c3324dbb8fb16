#include "view/live_routes.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "view/query.h"
#include "view/snapshot_routes.h"
#include "view/watch.h"

namespace qv {
namespace {

using Clock = LiveHub::Clock;

Response events_response(std::string body) {
  Response r;
  r.content_type = "application/json";
  r.cache_control = "no-store";
  r.body = std::move(body);
  return r;
}

}  // namespace

void LiveHub::bump_revision() {
  std::lock_guard guard(lock);
  ++revision;
}

bool LiveHub::page_is_open(Clock::time_point now) {
  std::lock_guard guard(lock);
  return last_poll && now - *last_poll <= PAGE_GONE_AFTER;
}

std::vector<std::uint64_t> parse_drawing_query(std::string_view query) {
  std::vector<std::uint64_t> ids;
  const std::string value = query_value(query, "drawing");
  std::string_view list = value;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
    if (ec == std::errc() && end == item.data() + item.size() && !item.empty()) ids.push_back(id);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return ids;
}

std::string events_json(LiveHub& hub, Clock::time_point now, const std::vector<std::uint64_t>& drawing) {
  nlohmann::json body;
  {
    std::lock_guard guard(hub.lock);
    hub.last_poll = now;
    body = {{"revision", hub.revision}};
  }
  if (const std::optional<SnapshotOffer> offer = hub.snapshots.offer(drawing, now)) {
    const SnapshotAsk& ask = offer->ask;
    body["snapshot"] = {{"height", ask.height}, {"id", offer->id}, {"view", ask.view}, {"width", ask.width}};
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
    return events_response(events_json(*shared.live, Clock::now(), parse_drawing_query(query)));
  }
  return snapshot_route(request, path, query, *shared.live);
}

}  // namespace qv
