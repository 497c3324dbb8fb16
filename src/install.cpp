#include "install.h"

#include <cstdlib>

#include "printers.h"

namespace qv {

// Not built yet: say so plainly rather than pretend to succeed.
void run_install() {
  print_error("install is not available in this build yet");
  std::exit(1);
}

void run_completions(Shell) {
  print_error("completions are not available in this build yet");
  std::exit(1);
}

}  // namespace qv
