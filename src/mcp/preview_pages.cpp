#include "mcp/preview_pages.h"

#include <map>
#include <memory>

#include "headless/preview_page.h"
#include "previews/discover.h"

namespace qv::mcp {
namespace {

// Touched only by the tool calls, which run one at a time.
std::map<std::uint16_t, std::unique_ptr<PreviewPage>> pages;

// `fresh`: one of ours that the preview no longer hears from is replaced.
Result<PreviewPage*> started_page(std::uint16_t port, bool fresh) {
  if (auto found = pages.find(port); found != pages.end()) {
    if (!fresh && !found->second->browser->ended()) return found->second.get();
    pages.erase(found);
  }
  Result<std::unique_ptr<PreviewPage>> page = open_preview_page(port);
  if (!page) return Error{page.error()};
  return pages.emplace(port, std::move(page.value())).first->second.get();
}

}  // namespace

Status ensure_page(std::uint16_t port, bool even_if_open) {
  const std::optional<RunningPreview> preview = probe_preview(port);
  if (!preview || (preview->page_open && !even_if_open)) return Done{};  // the picture's own request says what answers there
  Result<PreviewPage*> page = started_page(port, even_if_open);
  if (!page) return Error{page.error()};
  return wait_for_polling_page(*page.value());
}

void open_own_page(std::uint16_t port) { (void)started_page(port, false); }

}  // namespace qv::mcp
