#include "view/view.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base64.h"
#include "printers.h"
#include "proxy.h"
#include "tab/tab.h"
#include "view/assets.h"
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

}  // namespace

void view(const ViewArgs& args) {
  Result<ResolvedSource> resolved = resolve_source(args.source, args.title);
  if (!resolved) fail("view failed: " + resolved.error());

  std::uint16_t port = args.port;
  if (port == 0) {
    Result<std::uint16_t> free_port = pick_free_port();
    if (!free_port) fail("bind 127.0.0.1:0: " + free_port.error());
    port = free_port.value();
  }

  Result<int> listener = listen_on_loopback(port);
  if (!listener) fail("bind 127.0.0.1:" + std::to_string(port) + ": " + listener.error());

  SharedContext shared;
  shared.context = PreviewContext{
      .file_path = resolved.value().file_path,
      .source = args.source,
      .title = resolved.value().title,
      .toggles = initial_toggles(),
      .kind = kind_of(resolved.value().file_path),
      .apply_zup = !args.kicad,
  };
  static LiveHub live;  // the watch thread outlives this frame
  shared.live = &live;
  start_live_reload(shared.context, resolved.value().file_path == args.source, live);

  const std::string page_url = fill_proxy_url(proxy_url_template(), port);
  print_ok("vistel ready at \x1b[36m" + page_url + "\x1b[0m  (Ctrl-C to stop)");
  if (!args.no_tab) open_preview_tab(shared.context.title, page_url);
  if (Status served = serve(listener.value(), shared); !served) fail("serve: " + served.error());
}

}  // namespace qv
