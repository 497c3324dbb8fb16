// `qorin-vistel view SOURCE`: resolve, bind, announce, open the tab, serve.
#pragma once

#include "app/cli.h"

namespace qv {

// Returns when the server stops; any failure before that ends the process
// with status 4.
void view(const ViewArgs& args);

}  // namespace qv
