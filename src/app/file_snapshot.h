// `snapshot OUT.png SOURCE`: pictures of a file with nobody's page open,
// drawn by a headless browser on a private preview that ends with the run.
#pragma once

#include "app/cli.h"

namespace qv {

// Ends the process with status 2 on failure, as `snapshot` does.
void run_file_snapshot(const SnapshotArgs& args);

}  // namespace qv
