// The folder of the kept renderer's socket and lock file: one per user,
// which only that user can enter, so no one else can reach the renderer or
// put a socket of their own where a call of this user looks for it.
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"

namespace qv {

struct KeptPaths {
  std::string dir;
  std::string socket;  // dir/renderer.sock
  std::string lock;    // dir/renderer.lock
};

// $XDG_RUNTIME_DIR/qorin-vistel when XDG_RUNTIME_DIR is set, else
// ${TMPDIR:-/tmp}/qorin-vistel-UID.
KeptPaths kept_paths();

// Whether `dir` is a real directory (not a link) of this user with mode
// 0700; the error says plainly what is wrong with it.
Status check_kept_dir(const std::string& dir);

// What `prepare_kept_dir` found: the folder is ours and ready, it could not
// be made (a full disk: the caller draws without a kept renderer), or it is
// there and not fit to trust (refused).
struct PreparedDir {
  enum class State { Ready, Unavailable, Refused };
  State state = State::Ready;
  std::string why;  // Unavailable, Refused
};

// Makes the folder (0700) when it is missing, then checks it.
PreparedDir prepare_kept_dir(const KeptPaths& paths);

}  // namespace qv
