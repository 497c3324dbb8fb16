#include "mcp/warm_sessions.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <list>
#include <memory>

#include "headless/browser.h"
#include "headless/kept_client.h"
#include "view/live_routes.h"
#include "mcp/source_check.h"

namespace qv::mcp {
namespace {

using Clock = std::chrono::steady_clock;

struct Warm {
  std::string key;
  std::unique_ptr<HeadlessSession> session;
  Clock::time_point used;
};

// Most recently used first.
std::list<Warm> sessions;

// What an ended session showed (toggles, hidden and isolated parts, the
// section), given to the file's next session: a page ended to make room
// must not quietly forget what the assistant set up. Bounded like the
// sessions, though far more generously: the oldest is forgotten first.
struct KeptView {
  std::string key;
  ToggleState toggles;
  ViewState view;
};
constexpr std::size_t MAX_KEPT_VIEWS = 64;
std::list<KeptView> kept_views;

// The same file named two ways shares one session.
std::string key_of(const std::string& source) {
  if (source.starts_with("http://") || source.starts_with("https://")) return source;
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(source, error);
  return error ? source : canonical.string();
}

void end(std::list<Warm>::iterator warm, const char* why) {
  {
    SharedContext& shared = *warm->session->preview().shared;
    std::lock_guard guard(shared.lock);
    kept_views.push_front(KeptView{warm->key, shared.context.toggles, shared.context.view});
  }
  if (kept_views.size() > MAX_KEPT_VIEWS) kept_views.pop_back();
  std::cerr << "[mcp] ended the warm page of " << warm->key << " (" << why << ")" << std::endl;
  sessions.erase(warm);  // the session's browser is stopped and its files removed
}

}  // namespace

std::chrono::seconds idle_limit() {
  static const std::chrono::seconds limit = [] {
    const Result<int> seconds = keep_renderer_seconds();
    return std::chrono::seconds(seconds ? seconds.value() : 300);  // a bad setting is the shell's to refuse
  }();
  return limit;
}

Result<HeadlessSession*> warm_session(const std::string& source, bool kicad) {
  const std::string key = kicad ? key_of(source) + " (kicad)" : key_of(source);
  const auto found = std::find_if(sessions.begin(), sessions.end(), [&](const Warm& w) { return w.key == key; });
  if (found != sessions.end()) {
    found->used = Clock::now();
    sessions.splice(sessions.begin(), sessions, found);
    return found->session.get();
  }
  // What can never draw is refused before a browser starts on it.
  if (Status usable = check_source(source); !usable) return Error{usable.error()};
  Result<std::string> browser = find_browser();
  if (!browser) return Error{browser.error()};
  // Room first: the new browser must not start beside the cap's worth.
  while (sessions.size() >= MAX_WARM_SESSIONS) end(std::prev(sessions.end()), "least recently used");
  Result<std::unique_ptr<HeadlessSession>> opened = HeadlessSession::open(source, browser.value(), true, kicad, BrowserUse::Tab);
  if (!opened) return Error{opened.error()};
  const auto kept = std::find_if(kept_views.begin(), kept_views.end(), [&](const KeptView& v) { return v.key == key; });
  if (kept != kept_views.end()) {
    SharedContext& shared = *opened.value()->preview().shared;
    {
      std::lock_guard guard(shared.lock);
      // A change like any other: a page that read the state already reads it again.
      const std::uint64_t seq = shared.context.toggles.seq;
      shared.context.toggles = kept->toggles;
      shared.context.toggles.seq = std::max(seq, kept->toggles.seq) + 1;
      shared.context.view = kept->view;
    }
    opened.value()->preview().live->changes.notify();
    kept_views.erase(kept);
  }
  sessions.push_front(Warm{key, std::move(opened.value()), Clock::now()});
  return sessions.front().session.get();
}

void drop_session(const std::string& source, bool kicad) {
  const std::string key = kicad ? key_of(source) + " (kicad)" : key_of(source);
  const auto found = std::find_if(sessions.begin(), sessions.end(), [&](const Warm& w) { return w.key == key; });
  if (found != sessions.end()) end(found, "its picture failed");
}

void end_idle_sessions(Clock::duration limit) {
  const Clock::time_point now = Clock::now();
  for (auto warm = sessions.begin(); warm != sessions.end();) {
    const auto next = std::next(warm);
    if (now - warm->used >= limit) end(warm, "idle");
    warm = next;
  }
}

}  // namespace qv::mcp
