// `qorin-vistel toggle NAME ON`: switch a toolbar item of a running preview.
#pragma once

#include "app/cli.h"

namespace qv {

// Ends the process with status 2 on failure.
void run_toggle(const ToggleArgs& args);

}  // namespace qv
