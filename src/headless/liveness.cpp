#include "headless/liveness.h"

#include "platform/process_state.h"

namespace qv {

std::optional<std::string> unresponsive_browser(pid_t group, LiveHub& live, LiveHub::Clock::time_point waiting_since) {
  for (const pid_t member : group_members(group)) {
    if (is_stopped(member)) return "the browser stopped answering: its process " + std::to_string(member) + " is stopped";
  }
  LiveHub::Clock::time_point heard = waiting_since;
  {
    std::lock_guard guard(live.lock);
    if (live.last_poll && *live.last_poll > heard) heard = *live.last_poll;
  }
  if (LiveHub::Clock::now() - heard > PAGE_SILENT_LIMIT) {
    return "the page stopped answering: no poll for " + std::to_string(PAGE_SILENT_LIMIT.count()) + " s";
  }
  return std::nullopt;
}

}  // namespace qv
