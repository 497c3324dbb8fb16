#include "headless/session.h"

#include <sys/socket.h>

#include <filesystem>
#include <iostream>

#include "platform/cancel.h"
#include "headless/liveness.h"
#include "headless/pictures.h"

namespace qv {

Result<std::unique_ptr<HeadlessSession>> HeadlessSession::open(const std::string& source,
                                                               const std::string& browser, bool follow_changes,
                                                               bool kicad, BrowserUse use) {
  const Result<RendererSetting> setting = qv::renderer_setting();
  if (!setting) return Error{setting.error()};
  Result<ScratchDir> scratch = ScratchDir::make();
  if (!scratch) return Error{scratch.error()};
  Result<PrivatePreview> preview = start_private_preview(source, scratch.value().path(), follow_changes, kicad);
  if (!preview) return Error{preview.error()};
  std::unique_ptr<HeadlessSession> session(
      new HeadlessSession(std::move(scratch.value()), preview.value(), browser, setting.value(), use));
  // Started at once: the page loads while the caller prepares its asks.
  if (Status started = session->ensure_browser(); !started) return Error{started.error()};
  return session;
}

HeadlessSession::HeadlessSession(ScratchDir scratch, PrivatePreview preview, std::string browser_program,
                                 RendererSetting setting, BrowserUse use)
    : scratch_(std::move(scratch)),
      preview_(std::move(preview)),
      browser_program_(std::move(browser_program)),
      setting_(setting),
      drawing_on_(setting),
      use_(use) {}

HeadlessSession::~HeadlessSession() {
  tab_.reset();
  browser_.reset();
  // The private preview stops serving too: an MCP server ends sessions
  // long before it ends, and each would keep its port and threads.
  if (preview_.listener >= 0) ::shutdown(preview_.listener, SHUT_RDWR);
}

BrowserWatch HeadlessSession::watch() {
  if (tab_) return BrowserWatch{tab_->browser().pid(), [&browser = tab_->browser()] { return browser.ended(); }};
  return BrowserWatch{browser_->pid(), [this] { return browser_->ended(); }};
}

void HeadlessSession::let_go(bool kill) {
  if (tab_ && kill) tab_->browser().stop();
  tab_.reset();
  if (browser_ && kill) browser_->stop();
  browser_.reset();
}

Status HeadlessSession::ensure_tab() {
  if (tab_ && !tab_->browser().ended()) {
    // A page renderer gone since this page drew may have been a closed
    // tab's; only a stopped process says anything then.
    const bool others_closed = tab_->browser().tabs_closed() != tabs_closed_;
    const std::optional<std::string> broken =
        has_drawn_ ? broken_browser(tab_->browser().pid(), others_closed ? std::vector<pid_t>{} : renderers_)
                   : std::nullopt;
    if (!broken) return Done{};
    std::cerr << "[headless] starting the browser again: " << *broken << std::endl;
    tab_->browser().stop();
  }
  tab_.reset();
  has_drawn_ = false;
  Result<std::unique_ptr<BrowserTab>> opened = open_tab(browser_program_, preview_.url, drawing_on_);
  // A browser that ended at its start (a sandbox that cannot be set up) is
  // started once more, as a page's lost browser is.
  if (!opened) opened = open_tab(browser_program_, preview_.url, drawing_on_);
  if (!opened) return Error{opened.error()};
  tab_ = std::move(opened.value());
  return Done{};
}

Status HeadlessSession::ensure_browser() {
  if (use_ == BrowserUse::Tab) return ensure_tab();
  if (browser_ && !browser_->ended()) {
    // A browser that has drawn here before and now cannot (its tab's
    // renderer killed, a process stopped) is replaced before it is asked.
    const std::optional<std::string> broken =
        has_drawn_ ? broken_browser(browser_->pid(), renderers_) : std::nullopt;
    if (!broken) return Done{};
    std::cerr << "[headless] starting the browser again: " << *broken << std::endl;
  }
  browser_.reset();
  has_drawn_ = false;
  std::error_code ignored;  // a killed browser's profile is locked and half written
  std::filesystem::remove_all(scratch_.path() + "/profile", ignored);
  Result<HeadlessBrowser> started = HeadlessBrowser::start(browser_program_, preview_.url, scratch_.path(), drawing_on_);
  if (!started) return Error{started.error()};
  browser_.emplace(std::move(started.value()));
  return Done{};
}

Result<std::vector<std::string>> HeadlessSession::pictures(const std::vector<SnapshotAsk>& asks,
                                                           std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (Status started = ensure_browser(); !started) return Error{started.error()};
  TakenPictures taken = take_pictures(preview_, watch(), asks, limit);
  if (!taken.pngs && (taken.browser_lost || taken.gpu_lost) && !cancel_requested()) {
    // A browser that died or hangs, or whose GPU gave up, is replaced and
    // asked once more: a second failure is the answer.
    let_go(true);
    if (Status started = ensure_browser(); !started) return Error{started.error()};
    taken = take_pictures(preview_, watch(), asks, limit);
  }
  if (!taken.pngs && !cancel_requested() && drawing_on_ == setting_ &&
      start_again_on_swiftshader(setting_, renderer().value_or("?"))) {
    drawing_on_ = RendererSetting::SwiftShader;
    let_go(false);
    if (Status started = ensure_browser(); !started) return Error{started.error()};
    taken = take_pictures(preview_, watch(), asks, deadline - std::chrono::steady_clock::now());
  }
  if (!taken.pngs && taken.gpu_lost) {
    // Every later picture of this page would fail the same way.
    let_go(true);
    return Error{taken.pngs.error() + " (the browser starts again for the next picture)"};
  }
  if (taken.pngs) {
    has_drawn_ = true;
    renderers_ = page_renderers(watch().group);
    if (tab_) tabs_closed_ = tab_->browser().tabs_closed();
  }
  // A forced renderer that could not draw is the reason, whatever the page made of it.
  if (const std::optional<std::string> reported = renderer()) {
    if (Status drawn = check_renderer(setting_, *reported); !drawn) return Error{drawn.error()};
  }
  return std::move(taken.pngs);
}

Result<DrawnPictures> HeadlessSession::drawn(const std::vector<SnapshotAsk>& asks,
                                             std::chrono::steady_clock::duration limit) {
  Result<std::vector<std::string>> pngs = pictures(asks, limit);
  if (!pngs) return Error{pngs.error()};
  return DrawnPictures{std::move(pngs.value()), renderer()};
}

}  // namespace qv
