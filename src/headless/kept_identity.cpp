/*
 * Builds one line of text that stands for the running program and its browser settings. The kept
 * renderer holds the text made at its start and compares it whole with the one in a draw request,
 * so a difference in one part is enough to retire it.
 */
#include "headless/kept_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "headless/renderer.h"
#include "view/proxy.h"
#include "view/assets.h"

namespace qv {
namespace {

// The path with the file's device, inode, size and modification time, so a rebuild at the same
// path reads differently. If the link or the stat fails, the path alone is returned.
std::string executable_file() {
  std::error_code failed;
  const std::string path = std::filesystem::read_symlink("/proc/self/exe", failed).string();
  struct stat info{};
  if (failed || ::stat(path.c_str(), &info) != 0) return path;
  return path + "@" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

std::string program_identity(const std::string& browser) {
  // The setting as read, not as spelt: unset, empty and "auto" are one renderer.
  const Result<RendererSetting> setting = renderer_setting();
  // A setting that cannot be read becomes "?", so an identity is still made.
  const std::string renderer = setting ? std::to_string(static_cast<int>(setting.value())) : "?";
  return std::string(VERSION) + " " + executable_file() + " page:" +
         std::to_string(std::hash<std::string_view>{}(assets::model_page())) + " browser:" + browser +
         " renderer:" + renderer;
}

}  // namespace qv
