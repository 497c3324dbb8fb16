/*
 * The paths come from the environment, and the folder found there is judged by its own metadata.
 * Preparing tries mkdir first and then runs the same check whether the folder is new or was there
 * before, so an existing one is not accepted for its name alone. The check itself creates nothing,
 * so it also serves calls that only look for a renderer.
 */
#include "headless/kept_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os_error.h"

namespace qv {
namespace {

std::string set_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string octal_mode(mode_t mode) {
  // The mask leaves at most four octal digits, so 0755 gives "0755" and fits with its NUL.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

KeptPaths kept_paths() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime != nullptr && *runtime != '\0'
                              ? std::string(runtime) + "/qorin-vistel"
                              : set_or("TMPDIR", "/tmp") + "/qorin-vistel-" + std::to_string(::geteuid());
  return {dir, dir + "/renderer.sock", dir + "/renderer.lock"};
}

Status check_kept_dir(const std::string& dir) {
  struct stat info{};
  // lstat looks at the link itself; stat would follow it and the next test would never see one.
  if (::lstat(dir.c_str(), &info) != 0) return Error{"the renderer folder " + dir + ": " + os_error_text(errno)};
  if (S_ISLNK(info.st_mode)) return Error{"the renderer folder " + dir + " is a symbolic link; remove it"};
  if (!S_ISDIR(info.st_mode)) return Error{"the renderer folder " + dir + " is not a directory; remove it"};
  if (info.st_uid != ::geteuid()) {
    return Error{"the renderer folder " + dir + " belongs to uid " + std::to_string(info.st_uid) + ", not to you (uid " +
                 std::to_string(::geteuid()) + ")"};
  }
  // An exact match, special bits included: 0755 is refused, and so is 01700.
  if ((info.st_mode & 07777) != 0700) {
    return Error{"the renderer folder " + dir + " has mode " + octal_mode(info.st_mode) +
                 "; only its owner may use it (chmod 700 " + dir + ")"};
  }
  return Done{};
}

PreparedDir prepare_kept_dir(const KeptPaths& paths) {
  if (::mkdir(paths.dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return {PreparedDir::State::Unavailable, "mkdir " + paths.dir + ": " + os_error_text(errno)};
  }
  if (Status fit = check_kept_dir(paths.dir); !fit) return {PreparedDir::State::Refused, fit.error()};
  return {};
}

}  // namespace qv
