// A private directory for one headless run (the browser's profile, its
// temporary files, a downloaded model), removed with everything in it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "headless/cleanup.h"
#include "platform/result.h"

namespace qv {

class ScratchDir {
 public:
  // Made below $TMPDIR (or /tmp) as qv-PID-XXXXXX; removed when this goes
  // out of scope or when the process is interrupted. The first in a process
  // also removes those whose owner has died (a kill -9 runs no cleanup).
  static Result<ScratchDir> make();
  ScratchDir(ScratchDir&& other) noexcept;
  ScratchDir& operator=(ScratchDir&&) = delete;
  ~ScratchDir();

  const std::string& path() const { return path_; }

 private:
  explicit ScratchDir(std::string path);
  std::string path_;
  CleanupId cleanup_ = 0;
};

// The pid in a scratch directory's name ("qv-4242-a1B2c3"); nullopt for
// any other name.
std::optional<pid_t> scratch_dir_owner(std::string_view name);

// Removes the scratch directories below `root` whose owner has ended.
void sweep_dead_scratch_dirs(const std::string& root);

}  // namespace qv
