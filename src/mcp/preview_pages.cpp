#include "mcp/preview_pages.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "headless/browser.h"
#include "headless/cancel.h"
#include "headless/renderer.h"
#include "headless/scratch_dir.h"
#include "mcp/warm_sessions.h"
#include "previews/discover.h"

namespace qv::mcp {
namespace {

// A page loads its model before it first polls; a big one on a software
// renderer takes a while.
constexpr std::chrono::seconds FIRST_POLL_LIMIT{60};
constexpr std::chrono::milliseconds RECHECK{100};

struct Page {
  ScratchDir scratch;
  std::optional<HeadlessBrowser> browser;  // declared after scratch: stopped before it goes
  std::chrono::steady_clock::time_point used = std::chrono::steady_clock::now();
};

// Touched only by the tool calls, which run one at a time.
std::map<std::uint16_t, std::unique_ptr<Page>> pages;

Result<Page*> started_page(std::uint16_t port) {
  if (auto found = pages.find(port); found != pages.end()) {
    found->second->used = std::chrono::steady_clock::now();
    if (!found->second->browser->ended()) return found->second.get();
    pages.erase(found);
  }
  // As many as the warm pages of files, the one used longest ago ended first.
  while (pages.size() >= MAX_WARM_SESSIONS) {
    pages.erase(std::min_element(pages.begin(), pages.end(),
                                 [](const auto& a, const auto& b) { return a.second->used < b.second->used; }));
  }
  const Result<RendererSetting> setting = renderer_setting();
  if (!setting) return Error{setting.error()};
  Result<std::string> program = find_browser();
  if (!program) return Error{program.error()};
  Result<ScratchDir> scratch = ScratchDir::make();
  if (!scratch) return Error{scratch.error()};
  auto page = std::make_unique<Page>(Page{std::move(scratch.value()), std::nullopt});
  Result<HeadlessBrowser> browser =
      HeadlessBrowser::start(program.value(), "http://127.0.0.1:" + std::to_string(port) + "/", page->scratch.path(),
                             setting.value());
  if (!browser) return Error{browser.error()};
  page->browser.emplace(std::move(browser.value()));
  return pages.emplace(port, std::move(page)).first->second.get();
}

}  // namespace

void end_idle_pages(std::chrono::steady_clock::duration limit) {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(pages, [&](const auto& page) { return now - page.second->used >= limit; });
}

Status ensure_page(std::uint16_t port) {
  const std::optional<RunningPreview> preview = probe_preview(port);
  if (!preview || preview->page_open) return Done{};  // the picture's own request says what answers there
  Result<Page*> page = started_page(port);
  if (!page) return Error{page.error()};
  const auto deadline = std::chrono::steady_clock::now() + FIRST_POLL_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cancel_requested()) return Error{CANCELLED};
    if (const std::optional<std::string> ended = page.value()->browser->ended()) {
      return Error{"the browser opened on the preview on :" + std::to_string(port) + " ended: " + *ended};
    }
    const std::optional<RunningPreview> now = probe_preview(port);
    if (!now) return Error{"the preview on :" + std::to_string(port) + " stopped"};
    if (now->page_open) return Done{};
    std::this_thread::sleep_for(RECHECK);
  }
  return Error{"no page polled the preview on :" + std::to_string(port) + " within " +
               std::to_string(FIRST_POLL_LIMIT.count()) + " s of opening one"};
}

}  // namespace qv::mcp
