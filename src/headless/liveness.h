// Whether a headless browser can still be counted on to draw: one that a
// signal stopped, or whose page has stopped polling, never answers, and a
// call waiting on it would wait until its limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "view/live_routes.h"

namespace qv {

// A live page's poll is held up to NEWS_HOLD (15 s) and asked again at
// once; a page silent this long while a picture waits is taken for dead.
constexpr std::chrono::seconds PAGE_SILENT_LIMIT{20};

// Why the browser of process group `group`, showing the page that polls
// `live`, will not draw (a stopped process, a page silent since before
// PAGE_SILENT_LIMIT), or nullopt. `waiting_since` is when the picture was
// asked: a page that has not polled yet is given its time from then.
std::optional<std::string> unresponsive_browser(pid_t group, LiveHub& live, LiveHub::Clock::time_point waiting_since);

// The renderer processes of the group's web pages (not of the browser's own
// user interface).
std::vector<pid_t> page_renderers(pid_t group);

// Why a browser whose page has drawn before cannot draw the next picture:
// a process of its group is stopped, or one of `renderers` (its page
// renderers when it last drew) is gone: killed or crashed, the browser
// lives on with a dead tab. nullopt when neither. Asked before a picture,
// so the browser is started again first instead of the picture waiting out
// PAGE_SILENT_LIMIT.
std::optional<std::string> broken_browser(pid_t group, const std::vector<pid_t>& renderers);

}  // namespace qv
