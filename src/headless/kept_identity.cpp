#include "headless/kept_identity.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "proxy.h"
#include "view/assets.h"

namespace qv {
namespace {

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
  const char* renderer = std::getenv("QORIN_VISTEL_RENDERER");
  return std::string(VERSION) + " " + executable_file() + " page:" +
         std::to_string(std::hash<std::string_view>{}(assets::model_page())) + " browser:" + browser +
         " renderer:" + (renderer != nullptr ? renderer : "");
}

}  // namespace qv
