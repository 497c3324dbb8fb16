// Child processes: run by name through PATH, no shell, empty standard
// input, both outputs collected in full, waited for without a time limit.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace qv {

struct ProcessOutcome {
  bool exited = false;  // false: ended by a signal
  int exit_code = 0;    // meaningful when exited
  std::string out;
  std::string err;

  bool success() const { return exited && exit_code == 0; }
};

// Runs `program` (looked up through PATH unless it holds a '/') with
// `args` (not including argv[0]). The error, when the child cannot be
// started, is the system error text of os_error_text().
Result<ProcessOutcome> run_process(const std::string& program,
                                   const std::vector<std::string>& args);

}  // namespace qv
