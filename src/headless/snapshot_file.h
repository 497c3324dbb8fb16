// `snapshot OUT.png SOURCE`: pictures of a file with nobody's page open,
// drawn by a headless browser on a private preview that ends with the run.
#pragma once

#include <string>
#include <vector>

#include "app/cli.h"

namespace qv {

// Ends the process with status 2 on failure, as `snapshot` does.
void run_file_snapshot(const SnapshotArgs& args);

// "top,front" -> {"top", "front"}.
std::vector<std::string> split_views(const std::string& views);

// Where the picture of `view` goes: OUT itself for a single view, else
// OUT with "-VIEW" before its extension (shots/b.png -> shots/b-top.png).
std::string picture_path(const std::string& out, const std::string& view, bool several);

}  // namespace qv
