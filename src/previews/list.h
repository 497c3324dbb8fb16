// `qorin-vistel list`: the previews running on ports 8780 to 8800.
#pragma once

#include <string>
#include <vector>

#include "cli.h"
#include "previews/discover.h"

namespace qv {

// One line a preview: port, pid, whether a page shows it, and its file
// (the URL for a download).
std::string list_text(const std::vector<RunningPreview>& previews);
// [{"file","kind","pageOpen","pid","port","source","title","url"}]
std::string list_json(const std::vector<RunningPreview>& previews);

void run_list(const ListArgs& args);

}  // namespace qv
