#include "mcp/previews.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "platform/base64.h"
#include "tab/tab.h"
#include "view/assets.h"
#include "view/view.h"

namespace qv::mcp {
namespace {

struct Served {
  ServedPreview preview;
  std::uint64_t order = 0;
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

// Touched only by the tool calls, which run one at a time.
std::map<std::string, Served> served;
std::uint64_t started = 0;

// The tab `view` opens, with the same name and icon.
std::optional<std::string> open_preview_tab(const std::string& title, const std::string& url) {
  const std::string name = "vistel — " + title_label(title);
  const std::string icon = "data:image/svg+xml;base64," + base64_encode(assets::favicon());
  const Status opened = open_tab(name, url, icon);
  if (opened) return std::nullopt;
  return opened.error();
}

}  // namespace

Result<ServedPreview> start_or_reuse_preview(const std::string& source, bool open_tab) {
  if (auto found = served.find(source); found != served.end()) {
    if (!*found->second.ended) {
      ServedPreview again = found->second.preview;
      again.reused = true;
      again.tab_error.reset();
      return again;
    }
    served.erase(found);
  }
  const Result<ResolvedSource> resolved = resolve_preview_file(source, std::nullopt);
  if (!resolved) return Error{resolved.error()};
  // The first free port of 8780-8800, taken by bind itself: a port another
  // server takes between two tries is passed over, never reported.
  const Result<BoundPort> bound = bind_preview_port(0);
  if (!bound) return Error{bound.error()};
  const Preview preview = make_preview(resolved.value(), bound.value(), source, false);
  preview.shared->context.in_mcp_server = true;
  Served entry{ServedPreview{preview.page_url, preview.bound.port, false, std::nullopt}, ++started};
  // Serves until the process ends, which ends every preview with the server.
  std::thread([preview, ended = entry.ended] {
    if (Status done = serve_preview(preview); !done) {
      std::cerr << "[mcp] the preview on :" << preview.bound.port << " stopped: " << done.error() << std::endl;
    }
    *ended = true;
  }).detach();
  if (open_tab) entry.preview.tab_error = open_preview_tab(preview.shared->context.title, preview.page_url);
  served.emplace(source, entry);
  return entry.preview;
}

std::vector<std::uint16_t> own_preview_ports() {
  std::vector<std::pair<std::uint64_t, std::uint16_t>> live;
  for (const auto& [source, entry] : served) {
    if (!*entry.ended) live.emplace_back(entry.order, entry.preview.port);
  }
  std::sort(live.begin(), live.end());
  std::vector<std::uint16_t> ports;
  for (const auto& [order, port] : live) ports.push_back(port);
  return ports;
}

}  // namespace qv::mcp
