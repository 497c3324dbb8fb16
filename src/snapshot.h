// `snapshot`: a PNG of a running preview, rendered by an open page.
#pragma once

#include "cli.h"

namespace qv {

void run_snapshot(const SnapshotArgs& args);

}  // namespace qv
