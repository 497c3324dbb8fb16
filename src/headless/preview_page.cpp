/*
 * Opens a headless browser on a running preview and waits until that preview reports an open page.
 * Opening returns as soon as the browser has started, so a caller that needs a page to draw calls
 * the wait next.
 */
#include "headless/preview_page.h"

#include <chrono>
#include <thread>

#include "platform/cancel.h"
#include "headless/renderer.h"
#include "client/discover.h"

namespace qv {
namespace {

// A page loads its model before it first polls; a big one on a software
// renderer takes a while.
constexpr std::chrono::seconds FIRST_POLL_LIMIT{60};
constexpr std::chrono::milliseconds RECHECK{100};

}  // namespace

// The setting and the browser program are checked before the scratch directory is made, so a
// refusal there leaves nothing on disk.
Result<std::unique_ptr<PreviewPage>> open_preview_page(std::uint16_t port) {
  const Result<RendererSetting> setting = renderer_setting();
  if (!setting) return Error{setting.error()};
  Result<std::string> program = find_browser();
  if (!program) return Error{program.error()};
  Result<ScratchDir> scratch = ScratchDir::make();
  if (!scratch) return Error{scratch.error()};
  auto page = std::make_unique<PreviewPage>(PreviewPage{port, std::move(scratch.value()), std::nullopt});
  Result<HeadlessBrowser> browser = HeadlessBrowser::start(
      program.value(), "http://127.0.0.1:" + std::to_string(port) + "/", page->scratch.path(), setting.value());
  if (!browser) return Error{browser.error()};
  page->browser.emplace(std::move(browser.value()));
  return page;
}

// `page.browser` must be set, as it is on each page `open_preview_page` returns; it is
// dereferenced unchecked. The deadline is looked at between rounds only, so a slow probe can run
// past it.
Status wait_for_polling_page(PreviewPage& page) {
  const std::string where = ":" + std::to_string(page.port);
  const auto deadline = std::chrono::steady_clock::now() + FIRST_POLL_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cancel_requested()) return Error{CANCELLED};  // an MCP client's cancel
    if (const std::optional<std::string> ended = page.browser->ended()) {
      return Error{"the browser opened on the preview on " + where + " ended: " + *ended};
    }
    const std::optional<RunningPreview> now = probe_preview(page.port);
    if (!now) return Error{"the preview on " + where + " stopped"};
    if (now->page_open) return Done{};
    std::this_thread::sleep_for(RECHECK);
  }
  return Error{"no page polled the preview on " + where + " within " + std::to_string(FIRST_POLL_LIMIT.count()) +
               " s of opening one"};
}

}  // namespace qv
