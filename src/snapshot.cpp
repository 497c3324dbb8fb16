#include "snapshot.h"

#include <cstdlib>

#include "printers.h"

namespace qv {

// Not built yet: say so plainly rather than pretend to succeed.
void run_snapshot(const SnapshotArgs&) {
  print_error("snapshot is not available in this build yet");
  std::exit(1);
}

}  // namespace qv
