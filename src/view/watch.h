// Follows the previewed file on disk: inotify on its directory tells when
// something happened to the name, and a settle rule tells when the file is
// whole again, so a page never loads a model that is still being written.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "info/glb_header.h"
#include "platform/result.h"
#include "view/context.h"

namespace qv {

// What the settle rule needs to know about the file as it is now.
struct FileFacts {
  bool exists = false;
  std::uint64_t size = 0;
  // A .glb's own statement of its total length (bytes 8 to 11 of its
  // header); nullopt when the file does not begin like a binary glTF.
  std::optional<std::uint32_t> stated_length{};
  // Tells one version of the file from the next: inode, size, modification time.
  std::string signature{};
};

// How long the name must be left alone before the file counts as settled.
constexpr std::chrono::milliseconds GLB_SETTLE{150};
constexpr std::chrono::milliseconds SVG_SETTLE{200};
// How long a file may stay unfinished before it counts as a version that
// cannot be shown rather than one still being written.
constexpr std::chrono::milliseconds LEFT_BROKEN{2000};

FileFacts read_facts(const std::string& path);

// True when the file may be shown: nothing has touched it for the settle
// time, and a .glb is as long as its header says.
bool is_settled(SourceKind kind, const FileFacts& facts, std::chrono::milliseconds quiet_for);

// Watches `path` on a thread of its own for the life of the process and
// calls `changed` (on that thread) each time a new version has settled.
// The error is the system's text when the watch cannot be set up.
Status watch_file(const std::string& path, SourceKind kind, std::function<void()> changed);

}  // namespace qv
