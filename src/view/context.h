// What one preview serves, shared by the request handlers behind one lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "parts/parts_cache.h"
#include "parts/view_state.h"
#include "view/change_signal.h"

namespace qv {

enum class SourceKind { Glb, Svg };

struct ToggleState {
  std::map<std::string, bool> items;  // ordered by name, bytewise
  std::uint64_t seq = 0;
};

ToggleState initial_toggles();

struct PreviewContext {
  std::string file_path;
  std::string source;
  std::string title;
  ToggleState toggles;
  SourceKind kind = SourceKind::Glb;
  bool apply_zup = true;
  // Served inside an MCP server's process, which ends it: a signal to the
  // pid its health names would end the whole server, not this preview.
  bool in_mcp_server = false;
  // Hidden, isolated and selected parts and the section; a change counts in
  // `toggles.seq` like a toggle, so one poll follows both.
  ViewState view{};
  // The file `file_path` was converted from (a STEP file...); empty when the
  // file is served as it is. Previews are found by it (`--file part.step`).
  std::string converted_from{};
  // What the converter of `converted_from` dropped or guessed.
  std::vector<std::string> conversion_problems{};
  // The first model is still being converted: `file_path` names nothing yet.
  bool converting = false;
};

struct LiveHub;

// Requests are handled on the server's worker threads, several at once, so
// every read or change of `context` happens under `lock`. A route that only
// reads builds its reply from a current_context() copy, so a slow disk read
// or a waiting child process never holds up another request.
struct SharedContext {
  std::mutex lock;
  PreviewContext context;
  // Live reload and snapshots; null when the preview does not offer them.
  LiveHub* live = nullptr;
  // The parts of the previewed model, per version of the file; it has a
  // lock of its own, so reading a model never holds `lock`.
  PartsCache parts;
  // Notified when work done off the server's thread (a reveal) has ended;
  // shared with that work, which may end after a preview of the MCP server
  // or a test has gone.
  std::shared_ptr<ChangeSignal> finished = std::make_shared<ChangeSignal>();
};

inline PreviewContext current_context(SharedContext& shared) {
  std::lock_guard guard(shared.lock);
  return shared.context;
}

}  // namespace qv
