/*
 * Deletes day-old .png files from one folder, with a static time of the last look keeping repeated
 * calls cheap.
 */
#include "mcp/picture_cache.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace qv::mcp {
namespace {

constexpr std::chrono::hours KEPT_FOR{24};
constexpr std::chrono::hours LOOK_EVERY{1};

}  // namespace

void prune_cached_pictures(const std::string& dir) {
  // Touched only by the tool calls, which run one at a time.
  static std::optional<std::chrono::steady_clock::time_point> looked;
  const auto now = std::chrono::steady_clock::now();
  // The first call finds `looked` empty and goes on. The hour is shared by all folders, not
  // counted for each `dir`.
  if (looked && now - *looked < LOOK_EVERY) return;
  looked = now;
  std::error_code error;
  const auto oldest = std::filesystem::file_time_type::clock::now() - KEPT_FOR;
  // With `error` passed, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::error_code ignored;
    if (entry.path().extension() != ".png" || !entry.is_regular_file(ignored)) continue;
    if (entry.last_write_time(ignored) < oldest) std::filesystem::remove(entry.path(), ignored);
  }
}

}  // namespace qv::mcp
