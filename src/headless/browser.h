// The headless browser that draws pictures of a private preview: found on
// PATH (or named by QORIN_VISTEL_BROWSER), started on one page in a process
// group of its own, and stopped with everything it started; it is killed
// when this process dies without stopping it (a crash, SIGKILL).
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/cleanup.h"
#include "headless/devtools.h"
#include "headless/renderer.h"
#include "platform/result.h"

namespace qv {

// QORIN_VISTEL_BROWSER when set (a path, or a name looked up on PATH),
// otherwise `chromium` on PATH. The error is the one line that says what to
// install or set.
Result<std::string> find_browser();

// The browser's command line: its own headless mode, a throw-away profile
// in `scratch`, the renderer of `renderer`, nothing but loopback; without
// its sandbox only as root, where it refuses to start with one, or once a
// browser of this process ended because its sandbox could not start (a
// one-line warning on standard error says so).
std::vector<std::string> browser_arguments(const std::string& url, const std::string& scratch,
                                           RendererSetting renderer);

// Whether a browser's log says its sandbox could not be set up (no user
// namespaces, no usable setuid helper).
bool sandbox_failed_in(std::string_view log);

class HeadlessBrowser {
 public:
  // Starts `program` on `url`, drawing on `renderer`. Its temporary files,
  // profile and output go below `scratch`, which the caller removes after
  // stop().
  static Result<HeadlessBrowser> start(const std::string& program, const std::string& url,
                                       const std::string& scratch, RendererSetting renderer);
  HeadlessBrowser(HeadlessBrowser&& other) noexcept;
  HeadlessBrowser& operator=(HeadlessBrowser&&) = delete;
  ~HeadlessBrowser();

  // nullopt while it runs; once it has ended by itself, how ("exit status
  // 1", "signal 11") with the last line it wrote, if any.
  std::optional<std::string> ended();

  // Kills its whole process group and reaps it; waits (briefly) until no
  // process of the group is left. Safe to call twice.
  void stop();

  pid_t pid() const { return pid_; }  // also its process group's id

  // A command on its DevTools pipe (headless/devtools.h); one caller at a time.
  Result<nlohmann::json> devtools(const std::string& method, const nlohmann::json& params);

 private:
  HeadlessBrowser(pid_t pid, std::string log_path, std::array<int, 2> pipe);
  pid_t pid_ = -1;  // also the process group's id
  std::string log_path_;
  std::optional<std::string> ended_;
  CleanupId cleanup_ = 0;
  std::array<int, 2> pipe_{-1, -1};  // this side of the DevTools pipe: closed, the browser quits
  DevToolsChannel devtools_;
};

}  // namespace qv
