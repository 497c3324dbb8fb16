// `qorin-vistel stop [--port P | --file F | --all]`: end running previews.
#pragma once

#include "app/cli.h"

namespace qv {

// Ends the process with status 2 when nothing it was asked to stop runs or
// a preview will not stop.
void run_stop(const StopArgs& args);

}  // namespace qv
