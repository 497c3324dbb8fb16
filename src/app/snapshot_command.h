// `snapshot OUT.png`: a PNG of a running preview, or with a SOURCE of a file
// (app/file_snapshot.h).
#pragma once

#include "app/cli.h"

namespace qv {

// Ends the process with status 2 on failure.
void run_snapshot(const SnapshotArgs& args);

}  // namespace qv
