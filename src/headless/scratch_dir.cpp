/*
 * Ties a uniquely named directory to a registered cleanup, so its owner's destructor or an ending
 * signal removes it, whichever comes first.
 */
#include "headless/scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/os_error.h"

namespace qv {
namespace {

std::string temp_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

Result<ScratchDir> ScratchDir::make() {
  // Short: the browser puts a socket four levels below, and a socket's
  // path may not exceed 107 bytes.
  std::string pattern = temp_root() + "/qv-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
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
