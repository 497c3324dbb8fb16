#include "view/view.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include <unistd.h>

#include "platform/base64.h"
#include "platform/utf8.h"
#include "printers.h"
#include "proxy.h"
#include "tab/tab.h"
#include "view/assets.h"
#include "view/detach.h"
#include "view/live_routes.h"
#include "view/server.h"
#include "view/source.h"

namespace qv {
namespace {

constexpr int VIEW_FAILED = 4;

[[noreturn]] void fail(const std::string& message) {
  print_error(message);
  std::exit(VIEW_FAILED);
}

void open_preview_tab(const std::string& title, const std::string& page_url) {
  const std::string display_name = "vistel — " + title_label(title);
  const std::string display_icon = "data:image/svg+xml;base64," + base64_encode(assets::favicon());
  const Status opened = open_tab(display_name, page_url, display_icon);
  if (opened) return;
  const std::string warning = "(warning) could not open Corvane tab: " + opened.error() + "\n";
  std::fwrite(warning.data(), 1, warning.size(), stderr);
  print_hint("you can open the URL above in a browser instead.");
}

// A directory would be announced and then answered with a read error at
// every request, and a FIFO or a device (/dev/zero) never ends: refused
// before anything is bound.
void refuse_what_is_not_a_file(const std::string& file_path) {
  std::error_code ignored;
  const std::filesystem::file_status status = std::filesystem::status(file_path, ignored);
  if (std::filesystem::is_directory(status)) {
    fail("view failed: " + file_path + " is a directory, not a .glb or .svg file");
  }
  if (!std::filesystem::is_regular_file(status)) {
    fail("view failed: " + file_path + " is not a regular file (a FIFO, a device or a socket)");
  }
}

BoundPort bind_port(std::uint16_t wanted) {
  if (wanted == 0) {
    Result<BoundPort> picked = pick_free_port();
    if (!picked) fail("bind 127.0.0.1:0: " + picked.error());
    return picked.value();
  }
  Result<int> listener = listen_on_loopback(wanted);
  if (!listener) fail("bind 127.0.0.1:" + std::to_string(wanted) + ": " + listener.error());
  return {listener.value(), wanted};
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
  Result<ResolvedSource> resolved = resolve_source(args.source, args.title);
  if (!resolved) fail("view failed: " + resolved.error());
  refuse_what_is_not_a_file(resolved.value().file_path);

  const BoundPort bound = bind_port(args.port);
  const std::uint16_t port = bound.port;

  SharedContext shared;
  shared.context = PreviewContext{
      .file_path = resolved.value().file_path,
      .source = args.source,
      .title = resolved.value().title,
      .toggles = initial_toggles(),
      .kind = kind_of(resolved.value().file_path),
      .apply_zup = !args.kicad,
  };
  const std::string page_url = fill_proxy_url(proxy_url_template(), port);
  const Ready ready{page_url, port, shared.context.file_path};
  if (args.detach) {
    // Before any thread starts: only the calling thread survives a fork.
    const Result<pid_t> child = detach_into_background();
    if (!child) fail("view failed: detach: " + child.error());
    if (child.value() > 0) {
      announce(ready, child.value(), args);
      std::exit(0);
    }
  } else {
    announce(ready, ::getpid(), args);
  }

  static LiveHub live;  // the watch thread outlives this frame
  shared.live = &live;
  start_live_reload(shared.context, resolved.value().file_path == args.source, live);
  // The tab opens beside serving, not before it: a workspace tool that hangs
  // must not keep the page (or a browser given the URL) waiting.
  if (!args.no_tab) std::thread(open_preview_tab, shared.context.title, page_url).detach();
  if (Status served = serve(bound.fd, shared); !served) fail("serve: " + served.error());
}

}  // namespace qv
