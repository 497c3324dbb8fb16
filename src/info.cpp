#include "info.h"

#include <cstdlib>

#include "printers.h"

namespace qv {

// Not built yet: say so plainly rather than pretend to succeed.
void run_info(const InfoArgs&) {
  print_error("info is not available in this build yet");
  std::exit(1);
}

}  // namespace qv
