#include "install.h"

#include <cstdlib>
#include <iostream>

#include "completions.h"
#include "printers.h"

namespace qv {

// Not built yet: say so plainly rather than pretend to succeed.
void run_install() {
  print_error("install is not available in this build yet");
  std::exit(1);
}

void run_completions(Shell shell) {
  // The tree must outlive the write, which works on the app it holds.
  const std::unique_ptr<CommandTree> tree = build_command_tree();
  write_completions(*tree->app, shell, std::cout);
  std::cout.flush();
}

}  // namespace qv
