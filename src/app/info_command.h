// `qorin-vistel info SOURCE`: what a model or drawing holds.
#pragma once

#include "app/cli.h"

namespace qv {

// Ends the process with status 1 when the report cannot be made or the
// model has a fault the page cannot open.
void run_info(const InfoArgs& args);

}  // namespace qv
