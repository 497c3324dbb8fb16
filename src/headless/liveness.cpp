#include "headless/liveness.h"

#include "platform/files.h"
#include "platform/process_state.h"

namespace qv {
namespace {

bool is_renderer(pid_t pid) {
  const Result<std::string> cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  return cmdline && cmdline.value().find(std::string("--type=renderer\0", 16)) != std::string::npos && !has_ended(pid);
}

}  // namespace

std::optional<std::string> broken_browser(pid_t group) {
  bool renderer = false;
  for (const pid_t member : group_members(group)) {
    if (is_stopped(member)) return "its process " + std::to_string(member) + " is stopped";
    renderer = renderer || is_renderer(member);
  }
  if (!renderer) return "its page's renderer process is gone";
  return std::nullopt;
}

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
