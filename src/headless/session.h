// One file shown by a headless browser on a private preview: what a
// `snapshot` of a file starts, and what the MCP server keeps warm per file.
// Destroyed, it stops the browser and removes every file it made.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "headless/browser.h"
#include "headless/browser_tabs.h"
#include "headless/pictures.h"
#include "headless/private_preview.h"
#include "headless/scratch_dir.h"
#include "platform/result.h"
#include "view/snapshot_queue.h"

namespace qv {

// Pictures with the name of what drew them, as the page reported it.
struct DrawnPictures {
  std::vector<std::string> pngs;
  std::optional<std::string> renderer;
};

// A browser of the session's own (one picture and done), or a tab of the
// process's shared browser (headless/browser_tabs.h: what a lasting
// process keeps per file, so a new file needs no new browser).
enum class BrowserUse { Own, Tab };

class HeadlessSession {
 public:
  // The error is the message that follows "snapshot failed: ". `kicad`:
  // the model is taken as Z-up already (headless/private_preview.h).
  static Result<std::unique_ptr<HeadlessSession>> open(const std::string& source, const std::string& browser,
                                                       bool follow_changes, bool kicad = false,
                                                       BrowserUse use = BrowserUse::Own);
  ~HeadlessSession();

  // The pictures, in the order asked. A browser that has ended is started
  // again on the same preview first.
  // The same, with the renderer that drew them.
  Result<DrawnPictures> drawn(const std::vector<SnapshotAsk>& asks, std::chrono::steady_clock::duration limit);

  Result<std::vector<std::string>> pictures(const std::vector<SnapshotAsk>& asks,
                                            std::chrono::steady_clock::duration limit);

  const PrivatePreview& preview() const { return preview_; }

  // What the page said it drew the last pictures with (nullopt before it
  // answered any), and QORIN_VISTEL_RENDERER as the session found it.
  std::optional<std::string> renderer() const { return preview_.live->renderer(); }
  RendererSetting renderer_setting() const { return setting_; }

 private:
  HeadlessSession(ScratchDir scratch, PrivatePreview preview, std::string browser_program, RendererSetting setting,
                  BrowserUse use);
  Status ensure_browser();
  Status ensure_tab();
  BrowserWatch watch();
  // Lets go of the page; with `kill`, of the browser under it too (it died,
  // hangs, or its GPU gave up), which a tab shares with other files.
  void let_go(bool kill);

  ScratchDir scratch_;
  PrivatePreview preview_;
  std::string browser_program_;
  BrowserUse use_;
  std::optional<HeadlessBrowser> browser_;  // stopped before scratch_ goes
  std::unique_ptr<BrowserTab> tab_;
  std::uint64_t tabs_closed_ = 0;  // on tab_'s browser when this page last drew
  RendererSetting setting_;
  RendererSetting drawing_on_;  // the setting, or SwiftShader once auto fell back
  bool has_drawn_ = false;      // the browser now running has drawn a picture
  std::vector<pid_t> renderers_;  // its page renderers when it last drew
};

}  // namespace qv
