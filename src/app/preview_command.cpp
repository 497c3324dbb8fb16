#include "app/preview_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "app/printers.h"
#include "platform/base64.h"
#include "platform/cleanup.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "tab/tab.h"
#include "view/assets.h"
#include "view/detach.h"
#include "view/view.h"

namespace qv {
namespace {

constexpr int VIEW_FAILED = 4;

// clean_up_and_exit: a model downloaded already is removed on the way out.
[[noreturn]] void fail(const std::string& message) {
  print_error(message);
  clean_up_and_exit(VIEW_FAILED);
}

void open_preview_tab(const std::string& title, const std::string& page_url) {
  const std::string display_name = "vistel — " + title_label(title);
  const std::string display_icon = "data:image/svg+xml;base64," + base64_encode(assets::favicon());
  const Status opened = open_tab(display_name, page_url, display_icon);
  if (opened) return;
  const std::string warning = "(warning) could not open Corvane tab: " + escape_controls_keeping_lines(opened.error()) + "\n";
  std::fwrite(warning.data(), 1, warning.size(), stderr);
  print_hint("you can open the URL above in a browser instead.");
}

struct Ready {
  std::string page_url;
  std::uint16_t port = 0;
  std::string file_path;
};

// The ready line, or with --json the same as one object for scripts.
void announce(const Ready& ready, pid_t pid, const ViewArgs& args) {
  if (args.json) {
    std::error_code ignored;
    const nlohmann::json line = {
        {"file", utf8_lossy(std::filesystem::absolute(ready.file_path, ignored).lexically_normal().string())},
        {"pid", static_cast<long>(pid)},
        {"port", ready.port},
        {"url", ready.page_url},
    };
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    return;
  }
  const std::string how_to_stop = args.detach ? "(pid " + std::to_string(pid) + "; `qorin-vistel stop --port " +
                                                    std::to_string(ready.port) + "` stops it)"
                                              : "(Ctrl-C to stop)";
  print_ok("vistel ready at " + std::string(styled(CYAN)) + ready.page_url + std::string(styled(RESET)) + "  " +
           how_to_stop);
}

}  // namespace

void view(const ViewArgs& args) {
  // A download must go when the preview ends: Ctrl-C, SIGTERM (`stop`) and
  // SIGHUP run the cleanups. A detached child starts a signal thread of its
  // own below (only the forking thread survives a fork; the mask does).
  run_cleanups_on_signals();
  std::shared_ptr<FirstConversion> running;
  Result<ResolvedSource> resolved = resolve_for_view(args.source, args.title, args.detach, running);
  if (!resolved) fail("view failed: " + resolved.error());
  const Result<BoundPort> bound = bind_preview_port(args.port);
  if (!bound) fail(bound.error());
  Preview preview = make_preview(resolved.value(), bound.value(), args.source, args.kicad);
  mark_converting(preview, std::move(running));
  const PreviewContext& shown = preview.shared->context;
  const Ready ready{preview.page_url, preview.bound.port,
                    shown.converted_from.empty() ? shown.file_path : shown.converted_from};
  if (args.detach) {
    // Before any thread starts: only the calling thread survives a fork.
    const Result<pid_t> child = detach_into_background();
    if (!child) fail("view failed: detach: " + child.error());
    if (child.value() > 0) {
      announce(ready, child.value(), args);
      std::exit(0);
    }
    run_cleanups_on_signals();
  } else {
    announce(ready, ::getpid(), args);
  }
  // The tab opens beside serving, not before it: a workspace tool that hangs
  // must not keep the page (or a browser given the URL) waiting.
  std::function<void()> open_tab;
  if (!args.no_tab) open_tab = [title = shown.title, url = preview.page_url] { open_preview_tab(title, url); };
  if (Status served = serve_preview(preview, open_tab); !served) fail("serve: " + served.error());
}

}  // namespace qv
