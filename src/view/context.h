// What one preview serves, shared by the request handler behind one lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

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
};

struct LiveHub;

struct SharedContext {
  std::mutex lock;
  PreviewContext context;
  // Live reload and snapshots; null when the preview does not offer them.
  LiveHub* live = nullptr;
};

}  // namespace qv
