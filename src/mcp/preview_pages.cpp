#include "mcp/preview_pages.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "headless/preview_page.h"
#include "mcp/warm_sessions.h"
#include "client/discover.h"

namespace qv::mcp {
namespace {

struct Held {
  std::unique_ptr<PreviewPage> page;
  std::chrono::steady_clock::time_point used = std::chrono::steady_clock::now();
};

// Touched only by the tool calls, which run one at a time.
std::map<std::uint16_t, Held> pages;

// `fresh`: one of ours that the preview no longer hears from is replaced.
Result<PreviewPage*> started_page(std::uint16_t port, bool fresh) {
  if (auto found = pages.find(port); found != pages.end()) {
    found->second.used = std::chrono::steady_clock::now();
    if (!fresh && !found->second.page->browser->ended()) return found->second.page.get();
    pages.erase(found);
  }
  // As many as the warm pages of files, the one used longest ago ended first.
  while (pages.size() >= MAX_WARM_SESSIONS) {
    pages.erase(std::min_element(pages.begin(), pages.end(),
                                 [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
  }
  Result<std::unique_ptr<PreviewPage>> page = open_preview_page(port);
  if (!page) return Error{page.error()};
  return pages.emplace(port, Held{std::move(page.value())}).first->second.page.get();
}

}  // namespace

void end_idle_pages(std::chrono::steady_clock::duration limit) {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(pages, [&](const auto& held) { return now - held.second.used >= limit; });
}

Status ensure_page(std::uint16_t port, bool even_if_open) {
  const std::optional<RunningPreview> preview = probe_preview(port);
  if (!preview || (preview->page_open && !even_if_open)) return Done{};  // the picture's own request says what answers there
  Result<PreviewPage*> page = started_page(port, even_if_open);
  if (!page) return Error{page.error()};
  return wait_for_polling_page(*page.value());
}

void open_own_page(std::uint16_t port) { (void)started_page(port, false); }

}  // namespace qv::mcp
