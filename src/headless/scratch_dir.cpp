#include "headless/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process_state.h"

namespace qv {
namespace {

constexpr std::string_view PREFIX = "qv-";

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

// A kill -9 (or a power cut) runs no cleanup, so the next start sweeps up
// after dead owners: only directories of this user's, never through a link,
// and never one whose owner still runs.
void sweep_dead_scratch_dirs(const std::string& root) {
  std::error_code failed;
  for (std::filesystem::directory_iterator it(root, failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    const std::optional<pid_t> owner = scratch_dir_owner(name);
    if (!owner || *owner == ::getpid() || !has_ended(*owner)) continue;
    struct stat info {};
    const std::string path = it->path().string();
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    remove_tree(path);
  }
}

std::optional<pid_t> scratch_dir_owner(std::string_view name) {
  if (!name.starts_with(PREFIX)) return std::nullopt;
  name.remove_prefix(PREFIX.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || name.size() != dash + 7) return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

Result<ScratchDir> ScratchDir::make() {
  const std::string root = temp_root();
  static std::once_flag swept;
  std::call_once(swept, [&root] { sweep_dead_scratch_dirs(root); });
  // Short: the browser puts a socket four levels below, and a socket's
  // path may not exceed 107 bytes. The pid tells a live owner from a dead one.
  std::string pattern = root + "/" + std::string(PREFIX) + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return Error{"mkdir " + pattern + ": " + os_error_text(errno)};
  return ScratchDir(name.data());
}

ScratchDir::ScratchDir(std::string path) : path_(std::move(path)) {
  // The action holds its own copy of the path, which a move of this object leaves intact.
  cleanup_ = add_cleanup([path = path_] { remove_tree(path); });
}

ScratchDir::ScratchDir(ScratchDir&& other) noexcept
    : path_(std::move(other.path_)), cleanup_(other.cleanup_) {
  // Ids start at 1, so 0 marks a moved-from object whose destructor removes nothing.
  other.cleanup_ = 0;
}

ScratchDir::~ScratchDir() {
  if (cleanup_ != 0) run_cleanup(cleanup_);
}

}  // namespace qv
