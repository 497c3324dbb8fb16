#include "headless/liveness.h"

#include <csignal>
#include <sstream>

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

// Gone, a zombie, exiting, or with a SIGKILL on its way: a renderer just
// killed counts as gone at once, before its threads have all exited.
bool gone_or_dying(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  const Result<std::string> stat = read_file(dir + "/stat");
  if (!stat) return true;
  const std::size_t close = stat.value().rfind(')');
  if (close == std::string::npos || close + 2 >= stat.value().size()) return true;
  const char state = stat.value()[close + 2];
  if (state == 'Z' || state == 'X' || state == 'x') return true;
  // Fields after the name: state ppid pgrp session tty_nr tpgid flags.
  std::istringstream fields(stat.value().substr(close + 2));
  std::string field;
  unsigned long flags = 0;
  for (int i = 0; i < 7 && fields >> field; ++i) {
    if (i == 6) flags = std::stoul(field);
  }
  constexpr unsigned long PF_EXITING = 0x4;
  if (flags & PF_EXITING) return true;
  const Result<std::string> status = read_file(dir + "/status");
  if (!status) return true;
  for (const char* pending : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
    const std::size_t at = status.value().find(pending);
    if (at == std::string::npos) continue;
    const unsigned long long mask = std::stoull(status.value().substr(at + 9, 16), nullptr, 16);
    if (mask & (1ULL << (SIGKILL - 1))) return true;
  }
  return false;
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
    if (gone_or_dying(renderer)) return "its page's renderer process " + std::to_string(renderer) + " is gone";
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
