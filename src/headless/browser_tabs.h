// One headless browser for every file a lasting process keeps warm (the
// kept renderer, the MCP server), each file's private preview on a tab of
// its own: a new file costs a tab (a page renderer and its drawing in the
// GPU process) instead of a whole Chromium (browser, GPU and renderer
// processes) started for it, which is most of a new file's first picture
// on two cores. The browser ends with its last tab, so memory drops once
// every file is let go.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "headless/browser.h"
#include "headless/renderer.h"
#include "headless/scratch_dir.h"
#include "platform/result.h"

namespace qv {

// A browser shared by tabs; safe to use from several threads.
class TabbedBrowser {
 public:
  TabbedBrowser(ScratchDir scratch, HeadlessBrowser browser, std::string program, RendererSetting renderer);
  ~TabbedBrowser();

  // nullopt while it runs; how it ended, or "stopped" once given up.
  std::optional<std::string> ended();
  pid_t pid() const { return pid_; }
  // Kills it: every tab on it is lost, and the next tab opens on a new one.
  void stop();
  // How many tabs have closed on it: a tab's page renderer gone after that
  // may have been another tab's (headless/liveness.h).
  std::uint64_t tabs_closed() const;

 private:
  friend class BrowserTab;
  friend Result<std::unique_ptr<class BrowserTab>> open_tab(const std::string&, const std::string&, RendererSetting);
  mutable std::mutex lock_;
  ScratchDir scratch_;  // removed after the browser has stopped
  HeadlessBrowser browser_;
  pid_t pid_;
  std::string program_;
  RendererSetting renderer_;
  bool stopped_ = false;
  std::uint64_t tabs_closed_ = 0;
};

// A page of a shared browser, closed when destroyed.
class BrowserTab {
 public:
  BrowserTab(std::shared_ptr<TabbedBrowser> browser, std::string target);
  ~BrowserTab();
  BrowserTab(const BrowserTab&) = delete;
  BrowserTab& operator=(const BrowserTab&) = delete;
  TabbedBrowser& browser() const { return *browser_; }

 private:
  std::shared_ptr<TabbedBrowser> browser_;
  std::string target_;
};

// A new tab on `url` in this process's browser of `program` drawing on
// `renderer`, which starts first when none runs.
Result<std::unique_ptr<BrowserTab>> open_tab(const std::string& program, const std::string& url,
                                             RendererSetting renderer);

}  // namespace qv
