/*
 * Keeps open pages up to date by long polling. LiveHub's setters change a value under its lock and
 * then notify `changes`; a page's GET passes from live_route to events_route or state_route, which
 * take the current state and let answer_or_hold reply at once or hold the request until there is
 * news or the hold runs out. The page names the numbers it last saw in its query, so the hub need
 * not remember what each page has seen. Other paths go on to snapshot_route.
 */
#include "view/live_routes.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/random_hex.h"
#include "view/query.h"
#include "view/snapshot_routes.h"
#include "view/toggles.h"
#include "view/watch.h"

namespace qv {
namespace {

using Clock = LiveHub::Clock;

}  // namespace

void LiveHub::bump_revision() {
  {
    // The lock is released before notify, so a poll woken by it need not wait for this thread.
    std::lock_guard guard(lock);
    ++revision;
  }
  changes.notify();
}

void LiveHub::note_conversion(std::string text) {
  {
    std::lock_guard guard(lock);
    // Repeated text does not raise the number, so held polls are not answered for nothing.
    if (text == conversion_note) return;
    conversion_note = std::move(text);
    ++conversion_seq;
  }
  changes.notify();
}

void LiveHub::set_opening(Opening now) {
  {
    std::lock_guard guard(lock);
    opening = now;
  }
  changes.notify();
}

bool LiveHub::page_is_open(Clock::time_point now) {
  std::lock_guard guard(lock);
  // False until the first poll; after that a page counts as open while the last poll is at most
  // PAGE_GONE_AFTER old.
  return last_poll && now - *last_poll <= PAGE_GONE_AFTER;
}

void LiveHub::note_renderer(std::string reported) {
  std::lock_guard guard(lock);
  page_renderer = std::move(reported);
}

std::optional<std::string> LiveHub::renderer() {
  std::lock_guard guard(lock);
  return page_renderer;
}

// Items that are not whole numbers are skipped and the rest kept: "3,,x7,5a,12" gives 3 and 12. A
// number too large for 64 bits is skipped too.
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

namespace {

// The whole value must be a number: "12" gives 12, while "12a", "-1", an empty value or one past
// 64 bits gives nullopt.
std::optional<std::uint64_t> parse_uint_query(std::string_view query, const char* name) {
  const std::string value = query_value(query, name);
  std::uint64_t number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

}  // namespace

std::optional<std::uint64_t> parse_wait_query(std::string_view query) {
  const std::string value = query_value(query, "wait");
  std::uint64_t seen = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seen);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return seen;
}

namespace {

struct Events {
  std::uint64_t revision = 0;
  std::optional<SnapshotOffer> offer;
  std::uint64_t conversion_seq = 0;
  std::string conversion_note;
  Opening opening = Opening::Ready;
};

// Marks the poll as seen and hands the page a waiting picture, if any.
Events take_events(LiveHub& hub, Clock::time_point now, const std::vector<std::uint64_t>& drawing) {
  Events events;
  {
    std::lock_guard guard(hub.lock);
    // Each recheck of a held poll comes through here as well, so a page that is only waiting still
    // counts as open.
    hub.last_poll = now;
    events.revision = hub.revision;
    events.conversion_seq = hub.conversion_seq;
    events.conversion_note = hub.conversion_note;
    events.opening = hub.opening;
  }
  events.offer = hub.snapshots.offer(drawing, now);
  return events;
}

std::string events_body(const std::string& preview, const Events& events) {
  nlohmann::json body = {{"preview", preview}, {"revision", events.revision}};
  if (events.offer) {
    const SnapshotAsk& ask = events.offer->ask;
    body["snapshot"] = {{"height", ask.height},
                        {"id", events.offer->id},
                        {"token", events.offer->token},
                        {"view", ask.view},
                        {"width", ask.width}};
    if (ask.sheet) body["snapshot"]["sheet"] = true;
  }
  if (events.conversion_seq > 0) body["conversion"] = {{"seq", events.conversion_seq}, {"text", events.conversion_note}};
  if (events.opening != Opening::Ready) body["opening"] = events.opening == Opening::Converting ? "converting" : "failed";
  // Bytes that are not UTF-8, as an error text may hold, are replaced; the default handler would
  // throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A reply now when `build` tells the page something it has not seen,
// else one held until it does or the hold is over.
template <class Build, class IsNews, class Reply>
Response answer_or_hold(std::chrono::milliseconds hold, Build build, IsNews is_news, Reply reply) {
  auto first = build();
  if (is_news(first)) return reply(first);
  return held_response(Clock::now() + hold, [build, is_news, reply](bool due) -> std::optional<Response> {
    auto now = build();
    if (!due && !is_news(now)) return std::nullopt;
    return reply(now);
  });
}

Response events_route(LiveHub& hub, std::string_view query) {
  const std::vector<std::uint64_t> drawing = parse_drawing_query(query);
  const std::optional<std::uint64_t> seen = parse_wait_query(query);
  // `drawing` is copied because a held reply outlives this call; the hub is only referred to and
  // must outlive the hold.
  const auto take = [&hub, drawing] { return take_events(hub, Clock::now(), drawing); };
  const auto reply = [&hub](const Events& events) { return json_response(events_body(hub.id, events), "no-store"); };
  if (!seen) return reply(take());
  const std::optional<std::uint64_t> heard = parse_uint_query(query, "conversion");
  // Any difference counts, not just a higher number: a page that says 7 to a hub at revision 0 is
  // answered at once. An offer is news by itself, so one taken from the hub is sent and not lost
  // in a hold. Conversion notes count only for a page that sends `conversion`.
  const auto is_news = [seen = *seen, heard](const Events& events) {
    return events.revision != seen || events.offer.has_value() || (heard && events.conversion_seq != *heard);
  };
  return answer_or_hold(hub.news_hold, take, is_news, reply);
}

// The toolbar state once its seq is not the one the page has seen.
Response state_route(SharedContext& shared, std::uint64_t seen) {
  const auto take = [&shared] { return current_context(shared); };
  const auto is_news = [seen](const PreviewContext& context) { return context.toggles.seq != seen; };
  const auto reply = [](const PreviewContext& context) {
    return json_response(state_json(context.toggles, context.view), "no-store");
  };
  return answer_or_hold(shared.live->news_hold, take, is_news, reply);
}

}  // namespace

std::string new_preview_id() { return random_hex(2); }

// Acts like a poll without a hold: it marks the page as seen and may take the waiting offer.
std::string events_json(LiveHub& hub, Clock::time_point now, const std::vector<std::uint64_t>& drawing) {
  return events_body(hub.id, take_events(hub, now, drawing));
}

void start_live_reload(const PreviewContext& context, bool local_source, LiveHub& hub) {
  if (!local_source) return;
  // The callback keeps a reference, so the hub must live as long as the watch. A failed watch
  // costs only the reload: the warning is written and the preview goes on.
  const Status watching = watch_file(context.file_path, context.kind, [&hub] { hub.bump_revision(); });
  if (!watching) {
    const std::string warning = "(warning) live reload is off: " + watching.error() + "\n";
    std::fwrite(warning.data(), 1, warning.size(), stderr);
  }
}

std::optional<Response> live_route(const Request& request, std::string_view path, std::string_view query,
                                   SharedContext& shared) {
  // state_route relies on this check when it reads shared.live.
  if (shared.live == nullptr) return std::nullopt;
  if (path == "/api/events") {
    if (request.method != "GET") return std::nullopt;
    return events_route(*shared.live, query);
  }
  if (path == "/api/state" && request.method == "GET") {
    if (const std::optional<std::uint64_t> seen = parse_wait_query(query)) return state_route(shared, *seen);
    return std::nullopt;  // answered at once, as always
  }
  return snapshot_route(request, path, query, *shared.live);
}

}  // namespace qv
