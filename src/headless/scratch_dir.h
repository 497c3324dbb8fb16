// A private directory for one headless run (the browser's profile, its
// temporary files, a downloaded model), removed with everything in it.
#pragma once

#include <string>

#include "headless/cleanup.h"
#include "platform/result.h"

namespace qv {

class ScratchDir {
 public:
  // Made below $TMPDIR (or /tmp); removed when this goes out of scope or
  // when the process is interrupted.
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

}  // namespace qv
