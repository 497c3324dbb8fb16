#include "view/view.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include <unistd.h>

#include "platform/base64.h"
#include "platform/cleanup.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "app/printers.h"
#include "view/proxy.h"
#include "tab/tab.h"
#include "view/assets.h"
#include "view/converted_reload.h"
#include "view/detach.h"
#include "view/live_routes.h"
#include "view/server.h"
#include "view/source.h"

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

Result<ResolvedSource> resolve_preview_file(const std::string& source, const std::optional<std::string>& title) {
  Result<ResolvedSource> resolved = resolve_source(source, title);
  if (!resolved) return resolved;
  // A directory would be announced and then answered with a read error at
  // every request, and a FIFO or a device (/dev/zero) never ends: refused
  // before anything is bound.
  const std::string& file_path = resolved.value().file_path;
  std::error_code ignored;
  const std::filesystem::file_status status = std::filesystem::status(file_path, ignored);
  if (std::filesystem::is_directory(status)) return Error{file_path + " is a directory, not a .glb or .svg file"};
  if (!std::filesystem::is_regular_file(status)) {
    return Error{file_path + " is not a regular file (a FIFO, a device or a socket)"};
  }
  return resolved;
}

Result<BoundPort> bind_preview_port(std::uint16_t wanted) {
  if (wanted == 0) {
    Result<BoundPort> picked = pick_free_port();
    if (!picked) return Error{"bind 127.0.0.1:0: " + picked.error()};
    return picked;
  }
  Result<int> listener = listen_on_loopback(wanted);
  if (!listener) return Error{"bind 127.0.0.1:" + std::to_string(wanted) + ": " + listener.error()};
  return BoundPort{listener.value(), wanted};
}

Preview make_preview(const ResolvedSource& resolved, const BoundPort& bound, const std::string& source, bool kicad) {
  Preview preview;
  preview.bound = bound;
  preview.page_url = fill_proxy_url(proxy_url_template(), bound.port);
  preview.local = resolved.file_path == source;
  preview.converted_from = resolved.converted_from;
  preview.shared = new SharedContext;
  preview.shared->context = PreviewContext{
      .file_path = resolved.file_path,
      .source = source,
      .title = resolved.title,
      .toggles = initial_toggles(),
      .kind = kind_of(resolved.file_path),
      // A converted model is glTF's +Y up whatever --kicad says: the converter turned it.
      .apply_zup = !kicad || !resolved.converted_from.empty(),
      .converted_from = resolved.converted_from,
  };
  preview.live = new LiveHub;
  preview.shared->live = preview.live;
  return preview;
}

Status serve_preview(const Preview& preview, bool open_tab) {
  if (preview.converted_from.empty()) start_live_reload(preview.shared->context, preview.local, *preview.live);
  else start_converted_reload(preview.converted_from, *preview.shared, *preview.live);
  // The tab opens beside serving, not before it: a workspace tool that hangs
  // must not keep the page (or a browser given the URL) waiting.
  if (open_tab) std::thread(open_preview_tab, preview.shared->context.title, preview.page_url).detach();
  return serve(preview.bound.fd, *preview.shared);
}

void view(const ViewArgs& args) {
  // A download must go when the preview ends: Ctrl-C, SIGTERM (`stop`) and
  // SIGHUP run the cleanups. A detached child starts a signal thread of its
  // own below (only the forking thread survives a fork; the mask does).
  run_cleanups_on_signals();
  Result<ResolvedSource> resolved = resolve_preview_file(args.source, args.title);
  if (!resolved) fail("view failed: " + resolved.error());
  const Result<BoundPort> bound = bind_preview_port(args.port);
  if (!bound) fail(bound.error());
  const Preview preview = make_preview(resolved.value(), bound.value(), args.source, args.kicad);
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
  if (Status served = serve_preview(preview, !args.no_tab); !served) fail("serve: " + served.error());
}

}  // namespace qv
