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
                                                               bool kicad) {
  const Result<RendererSetting> setting = qv::renderer_setting();
  if (!setting) return Error{setting.error()};
  Result<ScratchDir> scratch = ScratchDir::make();
  if (!scratch) return Error{scratch.error()};
  Result<PrivatePreview> preview = start_private_preview(source, scratch.value().path(), follow_changes, kicad);
  if (!preview) return Error{preview.error()};
  std::unique_ptr<HeadlessSession> session(
      new HeadlessSession(std::move(scratch.value()), preview.value(), browser, setting.value()));
  // Started at once: the page loads while the caller prepares its asks.
  if (Status started = session->ensure_browser(); !started) return Error{started.error()};
  return session;
}

HeadlessSession::HeadlessSession(ScratchDir scratch, PrivatePreview preview, std::string browser_program,
                                 RendererSetting setting)
    : scratch_(std::move(scratch)),
      preview_(std::move(preview)),
      browser_program_(std::move(browser_program)),
      setting_(setting),
      drawing_on_(setting) {}

HeadlessSession::~HeadlessSession() {
  browser_.reset();
  // The private preview stops serving too: an MCP server ends sessions
  // long before it ends, and each would keep its port and threads.
  if (preview_.listener >= 0) ::shutdown(preview_.listener, SHUT_RDWR);
}

Status HeadlessSession::ensure_browser() {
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
  TakenPictures taken = take_pictures(preview_, *browser_, asks, limit);
  if (!taken.pngs && taken.browser_lost && !cancel_requested()) {
    // A browser that died or hangs is replaced, and asked once more: a
    // second failure is the answer.
    browser_->stop();
    browser_.reset();
    if (Status started = ensure_browser(); !started) return Error{started.error()};
    taken = take_pictures(preview_, *browser_, asks, limit);
  }
  if (!taken.pngs && !cancel_requested() && drawing_on_ == setting_ &&
      start_again_on_swiftshader(setting_, renderer().value_or("?"))) {
    drawing_on_ = RendererSetting::SwiftShader;
    browser_.reset();
    if (Status started = ensure_browser(); !started) return Error{started.error()};
    taken = take_pictures(preview_, *browser_, asks, deadline - std::chrono::steady_clock::now());
  }
  if (!taken.pngs && taken.gpu_lost) {
    // Every later picture of this page would fail the same way.
    browser_->stop();
    browser_.reset();
    return Error{taken.pngs.error() + " (the browser starts again for the next picture)"};
  }
  if (taken.pngs) {
    has_drawn_ = true;
    renderers_ = page_renderers(browser_->pid());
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
