// `install` and `completions`: prepare a user's environment for the tool.
#pragma once

#include "cli.h"

namespace qv {

void run_install();
void run_completions(Shell shell);

}  // namespace qv
