// `qorin-vistel list`: the previews running on ports 8780 to 8800.
#pragma once

#include <string>
#include <vector>

#include "app/cli.h"
#include "headless/kept_client.h"
#include "client/discover.h"

namespace qv {

// One line a preview: port, pid, whether a page shows it, and its file
// (the URL for a download); then a line for the kept renderer, if one runs.
std::string list_text(const std::vector<RunningPreview>& previews,
                      const std::optional<KeptRendererStatus>& renderer = std::nullopt);
// [{"file","kind","pageOpen","pid","port","source","title","url"}], the
// renderer last as {"kind":"renderer","pid","files","idleSeconds","keepSeconds"}
// (no port, no url: nothing to open).
std::string list_json(const std::vector<RunningPreview>& previews,
                      const std::optional<KeptRendererStatus>& renderer = std::nullopt);

void run_list(const ListArgs& args);

}  // namespace qv
