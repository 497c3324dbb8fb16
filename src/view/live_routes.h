// Live reload: what the open pages poll for (a new revision of the file, a
// picture wanted), and the sign of life the polls give the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol.h"
#include "view/change_signal.h"
#include "view/context.h"
#include "view/routes.h"
#include "view/snapshot_queue.h"

namespace qv {

// A page that has not polled for this long is taken to be closed. Generous:
// without a GPU, on a busy machine, a page's own frame has held its event
// loop past ten seconds, and a page that is open must not be told apart
// from one that is gone by that.
constexpr std::chrono::milliseconds PAGE_GONE_AFTER{30000};

// NEWS_HOLD (protocol.h, which the pages share) is how long a page's request
// for news ("wait=" what it has seen) is held when there is none; well within
// PAGE_GONE_AFTER, since the page asks again at once.
static_assert(NEWS_HOLD < PAGE_GONE_AFTER);

// Whether the previewed model is there yet: a file `view` opened is
// converted while its page is served (view/first_conversion.h).
enum class Opening { Ready, Converting, Failed };

// A new random name for a preview, told to its pages: a page whose server
// ended and whose port another preview then took hears another name, and
// follows none of that one's files.
std::string new_preview_id();

struct LiveHub {
  using Clock = std::chrono::steady_clock;
  const std::string id = new_preview_id();
  std::mutex lock;
  std::uint64_t revision = 0;
  std::optional<Clock::time_point> last_poll;
  SnapshotQueue snapshots;
  // Notified of every new revision, picture wanted and toggle.
  ChangeSignal changes;
  std::chrono::milliseconds news_hold = NEWS_HOLD;
  // What the page that last answered a picture said it draws with (its
  // WebGL2 renderer; "" for none); nullopt until a page has answered.
  std::optional<std::string> page_renderer;
  // What the pages should say of a converted file's new version while it is
  // converted, or why it is not shown ("" once it is); counted, so a page
  // that names the last one it heard is held until the next.
  std::uint64_t conversion_seq = 0;
  std::string conversion_note;
  Opening opening = Opening::Ready;

  // The previewed file changed and is whole again.
  void bump_revision();
  void note_conversion(std::string text);
  void set_opening(Opening now);
  // Whether a page has polled lately.
  bool page_is_open(Clock::time_point now);
  void note_renderer(std::string reported);
  std::optional<std::string> renderer();
};

// Watches a local source so open pages follow it; a downloaded copy is
// never fetched again, so it is not watched. A watch that cannot be set up
// is reported as a warning and the preview goes on without it.
void start_live_reload(const PreviewContext& context, bool local_source, LiveHub& hub);

// The response of a live route, or nullopt when the request is for another route.
std::optional<Response> live_route(const Request& request, std::string_view path, std::string_view query,
                                   SharedContext& shared);

// The events body: {"revision":N} plus "snapshot" while a picture is wanted,
// "conversion" {seq, text} once a converted file's new version has been
// talked of, and "opening": "converting" or "failed" while the first model
// is not there.
// Marks the poll as seen; `drawing` are the pictures the polling page is
// still drawing, and it is handed a waiting one nobody draws.
std::string events_json(LiveHub& hub, LiveHub::Clock::time_point now, const std::vector<std::uint64_t>& drawing = {});

// What a page has seen, from its query's wait=N: with it, api/events and
// api/state answer once they have something else to tell, or after a while.
std::optional<std::uint64_t> parse_wait_query(std::string_view query);

// The ids of an events query's drawing=ID,ID,... (ids that do not parse are left out).
std::vector<std::uint64_t> parse_drawing_query(std::string_view query);

}  // namespace qv
