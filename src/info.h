// `info`: what a model or drawing holds, read without opening it.
#pragma once

#include "cli.h"

namespace qv {

void run_info(const InfoArgs& args);

}  // namespace qv
