#include "platform/process_state.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/files.h"

namespace qv {

// Files below /proc are read with plain reads, whose errors are values: a
// process that ends while it is read makes the read fail (ESRCH), and the
// standard streams throw on that.

bool has_ended(pid_t pid) {
  Result<std::string> status = read_file("/proc/" + std::to_string(pid) + "/status");
  if (!status) return true;
  bool zombie = false;
  long threads = 0;
  std::istringstream lines(status.value());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("State:")) zombie = line.find('Z') != std::string::npos;
    if (line.starts_with("Threads:")) threads = std::strtol(line.c_str() + 8, nullptr, 10);
  }
  return zombie && threads <= 1;
}

bool is_stopped(pid_t pid) {
  Result<std::string> stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  // "pid (name) state ...": the name may hold spaces and parentheses.
  const std::size_t name_end = stat.value().rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.value().size()) return false;
  const char state = stat.value()[name_end + 2];
  return state == 'T';
}

std::vector<pid_t> group_members(pid_t group) {
  std::vector<pid_t> members;
  std::error_code failed;
  for (std::filesystem::directory_iterator entry("/proc", failed), end; !failed && entry != end;
       entry.increment(failed)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    Result<std::string> stat = read_file(entry->path().string() + "/stat");
    if (!stat) continue;  // ended meanwhile
    // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
    const std::size_t name_end = stat.value().rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(stat.value().substr(name_end + 1));
    char state = 0;
    long parent = 0;
    long process_group = 0;
    if (fields >> state >> parent >> process_group && process_group == group) {
      members.push_back(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)));
    }
  }
  return members;
}

bool group_ended(pid_t group) {
  const std::vector<pid_t> members = group_members(group);
  return std::all_of(members.begin(), members.end(), has_ended);
}

}  // namespace qv
