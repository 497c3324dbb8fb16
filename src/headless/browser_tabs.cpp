#include "headless/browser_tabs.h"

#include <map>
#include <utility>

namespace qv {
namespace {

// The running browsers, by program and renderer (a session that fell back
// to SwiftShader draws on a browser of its own). Weak: the tabs keep them.
std::mutex browsers_lock;
std::map<std::pair<std::string, RendererSetting>, std::weak_ptr<TabbedBrowser>> browsers;

Result<std::shared_ptr<TabbedBrowser>> start_browser(const std::string& program, RendererSetting renderer) {
  Result<ScratchDir> scratch = ScratchDir::make();
  if (!scratch) return Error{scratch.error()};
  // A blank first page, so the browser never goes with the last file's tab.
  Result<HeadlessBrowser> started = HeadlessBrowser::start(program, "about:blank", scratch.value().path(), renderer);
  if (!started) return Error{started.error()};
  return std::make_shared<TabbedBrowser>(std::move(scratch.value()), std::move(started.value()), program, renderer);
}

}  // namespace

TabbedBrowser::TabbedBrowser(ScratchDir scratch, HeadlessBrowser browser, std::string program,
                             RendererSetting renderer)
    : scratch_(std::move(scratch)),
      browser_(std::move(browser)),
      pid_(browser_.pid()),
      program_(std::move(program)),
      renderer_(renderer) {}

TabbedBrowser::~TabbedBrowser() { stop(); }

std::optional<std::string> TabbedBrowser::ended() {
  std::lock_guard guard(lock_);
  if (stopped_) return "stopped";
  return browser_.ended();
}

void TabbedBrowser::stop() {
  std::lock_guard guard(lock_);
  stopped_ = true;
  browser_.stop();
}

std::uint64_t TabbedBrowser::tabs_closed() const {
  std::lock_guard guard(lock_);
  return tabs_closed_;
}

BrowserTab::BrowserTab(std::shared_ptr<TabbedBrowser> browser, std::string target)
    : browser_(std::move(browser)), target_(std::move(target)) {}

BrowserTab::~BrowserTab() {
  std::lock_guard guard(browser_->lock_);
  ++browser_->tabs_closed_;
  if (!browser_->stopped_ && !browser_->browser_.ended()) {
    // A tab that will not close is gone with its browser soon enough.
    (void)browser_->browser_.devtools("Target.closeTarget", {{"targetId", target_}});
  }
}

Result<std::unique_ptr<BrowserTab>> open_tab(const std::string& program, const std::string& url,
                                             RendererSetting renderer) {
  // One at a time: twenty first calls at once start one browser.
  std::lock_guard one_start(browsers_lock);
  std::shared_ptr<TabbedBrowser> browser = browsers[{program, renderer}].lock();
  if (browser && browser->ended()) browser.reset();
  if (!browser) {
    Result<std::shared_ptr<TabbedBrowser>> started = start_browser(program, renderer);
    if (!started) return Error{started.error()};
    browser = started.value();
    browsers[{program, renderer}] = browser;
  }
  std::lock_guard guard(browser->lock_);
  // A window of its own: a tab behind another would be hidden, and a hidden
  // page draws no frames.
  Result<nlohmann::json> made = browser->browser_.devtools(
      "Target.createTarget", {{"url", url}, {"newWindow", true}, {"width", 320}, {"height", 200}});
  if (!made) {
    std::string why = made.error();
    if (std::optional<std::string> how = browser->browser_.ended()) why = "the browser ended (" + *how + ")";
    return Error{"open a tab: " + why};
  }
  const std::string target = made.value().value("targetId", std::string());
  return std::make_unique<BrowserTab>(std::move(browser), target);
}

}  // namespace qv
