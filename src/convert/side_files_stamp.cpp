/*
 * Turns the state of a model's folder into a short string: one line per regular file, the lines
 * sorted and hashed together. File contents are not read, so an edit shows only through size or
 * modification time.
 */
#include "convert/side_files_stamp.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <system_error>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_ENTRIES = 4096;
constexpr int MAX_DEPTH = 2;

std::string entry_line(const fs::path& path, const std::string& relative) {
  struct stat info {};
  // A file that vanishes between the walk and this call still leaves a line.
  if (::stat(path.c_str(), &info) != 0) return relative + " gone\n";
  return relative + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + "\n";
}

}  // namespace

std::string side_files_stamp(const fs::path& source) {
  const fs::path folder = source.parent_path().empty() ? fs::path(".") : source.parent_path();
  std::vector<std::string> lines;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    // Entries directly in the folder have depth 0, so a/b/x.png is listed but a/b/c is not
    // entered.
    if (walk.depth() >= MAX_DEPTH) walk.disable_recursion_pending();
    if (lines.size() >= MAX_ENTRIES) {
      return "now-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    if (walk->is_regular_file(error)) {
      lines.push_back(entry_line(walk->path(), walk->path().lexically_relative(folder).string()));
    }
  }
  // The walk's order is unspecified; sorted, unchanged files give the same text to hash.
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& line : lines) all += line;
  return std::to_string(std::hash<std::string>{}(all));
}

}  // namespace qv
