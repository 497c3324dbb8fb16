#include "mcp/previews.h"

#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "view/view.h"

namespace qv::mcp {
namespace {

struct Served {
  RunningPreview preview;
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

// Touched only by the tool calls, which run one at a time.
std::map<std::string, Served> served;

}  // namespace

Result<RunningPreview> start_or_reuse_preview(const std::string& source, bool open_tab) {
  if (auto found = served.find(source); found != served.end()) {
    if (!*found->second.ended) {
      RunningPreview again = found->second.preview;
      again.reused = true;
      return again;
    }
    served.erase(found);
  }
  const Result<ResolvedSource> resolved = resolve_preview_file(source, std::nullopt);
  if (!resolved) return Error{resolved.error()};
  const Result<BoundPort> bound = bind_preview_port(0);
  if (!bound) return Error{bound.error()};
  const Preview preview = make_preview(resolved.value(), bound.value(), source, false);
  preview.shared->context.in_mcp_server = true;
  Served entry{RunningPreview{preview.page_url, preview.bound.port, false}};
  // Serves until the process ends, which ends every preview with the server.
  std::thread([preview, open_tab, ended = entry.ended] {
    if (Status done = serve_preview(preview, open_tab); !done) {
      std::cerr << "[mcp] the preview on :" << preview.bound.port << " stopped: " << done.error() << std::endl;
    }
    *ended = true;
  }).detach();
  served.emplace(source, entry);
  return entry.preview;
}

}  // namespace qv::mcp
