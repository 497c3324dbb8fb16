// Live reload and snapshots: what the open pages poll for, and the
// hand-over of a picture from a page to `qorin-vistel snapshot`.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "view/context.h"
#include "view/routes.h"

namespace qv {

// The largest picture a page is asked for, and the largest upload taken.
constexpr int MAX_SNAPSHOT_SIDE = 8192;
constexpr std::size_t MAX_SNAPSHOT_BYTES = 64u << 20;

// A page that has not polled for this long is taken to be closed. Generous:
// a software renderer can hold a page's event loop for seconds on one frame.
constexpr std::chrono::milliseconds PAGE_GONE_AFTER{10000};
// A request that a page took but never answered is offered again.
constexpr std::chrono::milliseconds RETAKE_AFTER{10000};

struct SnapshotJob {
  enum class State { Pending, Taken, Done, Failed };
  std::string view;
  int width = 0;  // 0: the page chooses
  int height = 0;
  State state = State::Pending;
  // When it was queued, handed to a page or answered.
  std::chrono::steady_clock::time_point changed_at{};
  std::string png;
  std::string error;
};

struct LiveHub {
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::uint64_t revision = 0;
  std::optional<Clock::time_point> last_poll;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, SnapshotJob> jobs;

  // The previewed file changed and is whole again.
  void bump_revision();
};

// Watches a local source so open pages follow it; a downloaded copy is
// never fetched again, so it is not watched. A watch that cannot be set up
// is reported as a warning and the preview goes on without it.
void start_live_reload(const PreviewContext& context, bool local_source, LiveHub& hub);

// The response of a live route, or nullopt when the request is for another route.
std::optional<Response> live_route(const Request& request, std::string_view path, std::string_view query,
                                   SharedContext& shared);

// The events body: {"revision":N} plus "snapshot" while a picture is wanted.
// Marks the poll as seen and hands a waiting request to this poller.
std::string events_json(LiveHub& hub, LiveHub::Clock::time_point now);

// The view, width and height asked for in a snapshot query; an error text
// when the query asks for something the pages cannot draw.
struct SnapshotAsk {
  std::string view = "iso";
  int width = 0;
  int height = 0;
};
std::variant<SnapshotAsk, std::string> parse_snapshot_query(std::string_view query);

}  // namespace qv
