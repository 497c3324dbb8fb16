// `qorin-vistel hide|show|isolate NAME...` and `section x|y|z|off`: one
// POST /api/view each to a running preview.
#pragma once

#include "app/cli.h"

namespace qv {

// Ends the process with status 2 on failure.
void run_part_view(const PartViewArgs& args);

}  // namespace qv
