#include "headless/liveness.h"

#include "platform/files.h"
#include "platform/process_state.h"

namespace qv {
namespace {

// A renderer of a web page: not the one of the browser's own user interface.
bool is_page_renderer(pid_t pid) {
  const Result<std::string> cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  // Chromium rewrites its command line in place, arguments joined by spaces.
  return cmdline && cmdline.value().find("--type=renderer") != std::string::npos &&
         cmdline.value().find("--top-chrome-webui") == std::string::npos && !has_ended(pid);
}

}  // namespace

std::vector<pid_t> page_renderers(pid_t group) {
  std::vector<pid_t> found;
  for (const pid_t member : group_members(group)) {
    if (is_page_renderer(member)) found.push_back(member);
  }
  return found;
}

std::optional<std::string> broken_browser(pid_t group, const std::vector<pid_t>& renderers) {
  for (const pid_t member : group_members(group)) {
    if (is_stopped(member)) return "its process " + std::to_string(member) + " is stopped";
  }
  for (const pid_t renderer : renderers) {
    if (has_ended(renderer)) return "its page's renderer process " + std::to_string(renderer) + " is gone";
  }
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
