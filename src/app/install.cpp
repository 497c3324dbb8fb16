#include "app/install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/completions/completions.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "app/printers.h"
#include "platform/progress_line.h"
#include "skill/skill_source.h"
#include "view/assets.h"

namespace qv {
namespace {

constexpr int INSTALL_FAILED = 1;
// The built-in document is some 10 KB; a reply a thousand times that is no
// skill document, and is not held whole in memory nor written to disk.
constexpr std::uint64_t MAX_SKILL_BYTES = 8 * 1024 * 1024;

struct InstallPaths {
  std::string skill_dir;
  std::string skill_file;
  std::string completion_dir;
  std::string completion_file;
};

InstallPaths install_paths(std::string_view home) {
  InstallPaths p;
  p.skill_dir = join_path(home, ".claude/skills/qorin-vistel");
  p.skill_file = join_path(p.skill_dir, "SKILL.md");
  p.completion_dir = join_path(home, ".bash_completion.d");
  p.completion_file = join_path(p.completion_dir, "qorin-vistel");
  return p;
}

std::string shown(const std::string& path) { return utf8_lossy(path); }

[[noreturn]] void fail(const std::string& message) {
  print_error(message);
  std::exit(INSTALL_FAILED);
}

std::optional<std::string> read_home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !is_valid_utf8(home)) return std::nullopt;
  return std::string(home);
}

// An empty or relative HOME would put the skill and the completion script
// into whatever directory install happens to run in.
void check_home_is_absolute(const std::string& home) {
  if (home.empty()) fail("HOME is empty; install needs the absolute path of your home directory");
  if (!home.starts_with('/')) {
    fail("HOME is relative (" + shown(home) + "); install needs the absolute path of your home directory");
  }
}

void make_directory(const std::string& path) {
  const Status made = make_directories(path);
  if (!made) fail("mkdir " + shown(path) + ": " + made.error());
}

void write_or_fail(const std::string& path, std::string_view data) {
  const Status written = replace_file(path, data);
  if (!written) fail("write " + shown(path) + ": " + written.error());
}

// lstat, not stat: a link planted at the name is something the user has,
// and nothing here writes through or over it unasked.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Most workspaces are offline: an assistant still gets a skill document,
// but one a user or an earlier install put there is never replaced by it.
void write_builtin_skill_if_missing(const std::string& path) {
  if (exists(path)) return;
  write_or_fail(path, assets::skill_md());
  print_hint("wrote the built-in SKILL.md to " + shown(path) +
             " (run install again once the wiki can be reached for the latest one)");
}

void install_skill(const WikiOrigin& wiki, const std::string& path) {
  ProgressLine progress("fetching SKILL.md");
  const HttpReply reply = http_request({.method = "GET",
                                        .url = skill_source_url(wiki),
                                        .https_only = wiki.https,
                                        .stall_limit = download_time_limit(),
                                        .progress = [&progress](std::uint64_t received, std::uint64_t total) {
                                          progress.update(received, total);
                                        },
                                        .max_body = MAX_SKILL_BYTES});
  if (reply.too_large) {
    print_hint("the wiki's reply is larger than " + std::to_string(MAX_SKILL_BYTES / (1024 * 1024)) +
               " MB, which no skill document is; keeping any existing SKILL.md.");
    write_builtin_skill_if_missing(path);
    return;
  }
  // A reply whose body broke off counts as an empty body, not as no reply.
  if (!reply.ok && !reply.body_failed) {
    print_hint("wiki unreachable (" + reply.error + "); keeping any existing SKILL.md.");
    write_builtin_skill_if_missing(path);
    return;
  }
  const std::string text = reply.ok ? skill_text(utf8_lossy(reply.body)) : std::string();
  if (is_blank(text)) {
    print_hint("wiki returned an empty skill_source — keeping any existing SKILL.md.");
    return;
  }
  write_or_fail(path, text);
  print_ok("wrote " + shown(path));
}

// The running program itself, so the script matches this very build.
std::string own_executable() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "qorin-vistel";
  path.resize(static_cast<std::size_t>(n));
  return path;
}

// Debian's bash-completion never reads ~/.bash_completion.d; its loader
// does read the user directory, so a new shell completes without any
// change to the user's dotfiles. This copy is a convenience beyond the two
// files install promises: a failure here is a warning, not a failed install.
void install_for_bash_completion(const std::string& script, std::string_view home,
                                 const std::string& completion_file) {
  const std::string dir = join_path(
      bash_completion_user_dir(std::getenv("BASH_COMPLETION_USER_DIR"), std::getenv("XDG_DATA_HOME"), home),
      "completions");
  const std::string file = join_path(dir, "qorin-vistel");
  std::string failure;
  if (const Status made = make_directories(dir); !made) {
    failure = "mkdir " + shown(dir) + ": " + made.error();
  } else if (const Status written = replace_file(file, script); !written) {
    failure = "write " + shown(file) + ": " + written.error();
  }
  if (failure.empty()) {
    print_ok("wrote " + shown(file) + " (where bash-completion finds it in a new shell)");
    return;
  }
  const std::string warning = "(warning) no copy where bash-completion loads it: " + failure + "\n";
  std::fwrite(warning.data(), 1, warning.size(), stderr);
  print_hint("add `source " + shown(completion_file) + "` to ~/.bashrc to complete qorin-vistel in bash");
}

void install_completions(const InstallPaths& paths, std::string_view home) {
  const Result<ProcessOutcome> child = run_process(own_executable(), {"completions", "bash"});
  if (!child) {
    print_error("completions exec: " + child.error());
    return;
  }
  if (!child.value().success()) {
    print_error("completions failed: " + utf8_lossy(child.value().err));
    return;
  }
  write_or_fail(paths.completion_file, child.value().out);
  print_ok("wrote " + shown(paths.completion_file));
  install_for_bash_completion(child.value().out, home, paths.completion_file);
}

}  // namespace

std::string join_path(std::string_view base, std::string_view part) {
  if (base.empty()) return std::string(part);
  std::string joined(base);
  if (joined.back() != '/') joined += '/';
  joined += part;
  return joined;
}

std::string bash_completion_user_dir(const char* user_dir, const char* xdg_data_home,
                                     std::string_view home) {
  if (user_dir != nullptr && user_dir[0] != '\0') return user_dir;
  if (xdg_data_home != nullptr && xdg_data_home[0] != '\0') {
    return join_path(xdg_data_home, "bash-completion");
  }
  return join_path(home, ".local/share/bash-completion");
}

void run_install() {
  const std::optional<std::string> home = read_home();
  if (!home) fail("HOME unset");
  check_home_is_absolute(*home);
  const Result<WikiOrigin> wiki = wiki_origin_from_env();
  if (!wiki) fail(std::string(WIKI_ORIGIN_VARIABLE) + ": " + wiki.error());
  const InstallPaths paths = install_paths(*home);
  make_directory(paths.skill_dir);
  make_directory(paths.completion_dir);
  install_skill(wiki.value(), paths.skill_file);
  install_completions(paths, *home);
  print_ok("qorin-vistel install complete");
}

void run_completions(Shell shell) {
  const std::unique_ptr<CommandTree> tree = build_command_tree();
  write_completions(*tree->app, shell, std::cout);
  std::cout.flush();
}

}  // namespace qv
