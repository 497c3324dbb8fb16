// `qorin-vistel parts`: the parts of the model a running preview shows.
#pragma once

#include "app/cli.h"

namespace qv {

// Ends the process with status 2 on failure.
void run_parts(const PartsArgs& args);

}  // namespace qv
