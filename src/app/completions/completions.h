// Shell completion scripts, written from the command tree itself.
#pragma once

#include <ostream>

#include "app/cli.h"

namespace qv {

void write_completions(const CLI::App& app, Shell shell, std::ostream& out);

}  // namespace qv
