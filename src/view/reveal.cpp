#include "view/reveal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <thread>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace qv {

namespace {

using nlohmann::json;

// The path with every link, "." and ".." resolved, or nothing.
std::optional<std::string> canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string result = resolved;
  std::free(resolved);
  return result;
}

// One write per line, so lines from concurrent writers never interleave;
// with nowhere to log to, the reply still goes out.
void log_line(const std::string& line) { write_all(STDERR_FILENO, line); }

std::string roots_text(const std::vector<std::string>& roots) {
  std::string text;
  for (const std::string& root : roots) {
    if (!text.empty()) text += ", ";
    text += utf8_lossy(root);
  }
  return text;
}

std::string outside_reply(const std::string& target) {
  log_line("[reveal] OUTSIDE WORKSPACE: " + utf8_lossy(target) +
           " — VS Code Explorer can't show it\n");
  // Listed again rather than reused: the reply shows the workspace as it is now.
  const std::string roots = roots_text(list_workspace_roots());
  const std::string hint = roots.empty() ? "no workspace open" : "workspace: " + roots;
  return json{{"error", "File is outside the VS Code workspace (" + hint +
                            "). Move or copy it into the workspace to make it revealable."},
              {"ok", false},
              {"outside_workspace", true},
              {"path", utf8_lossy(target)},
              {"workspace_roots", roots}}
      .dump();
}

std::string reveal_reply(const std::string& target) {
  log_line("[reveal] POST /api/reveal → qorin-vscode reveal " + utf8_lossy(target) + "\n");
  const std::chrono::milliseconds limit = child_time_limit();
  Result<ProcessOutcome> run = run_process("qorin-vscode", {"reveal", target},
                                           std::chrono::steady_clock::now() + limit);
  if (!run) {
    log_line("[reveal]   FAIL spawn " + run.error() + "\n");
    return json{{"error", "qorin-vscode exec: " + run.error()}, {"ok", false}}.dump();
  }
  const ProcessOutcome& outcome = run.value();
  if (outcome.timed_out) {
    const std::string error = "qorin-vscode did not finish within " + describe_time_limit(limit) +
                              " and was stopped";
    log_line("[reveal]   FAIL timeout: " + error + "\n");
    return json{{"error", error}, {"ok", false}}.dump();
  }
  if (outcome.success()) {
    log_line("[reveal]   ok (" + std::to_string(outcome.out.size()) + " stdout bytes)\n");
    return json{{"ok", true}, {"path", utf8_lossy(target)}}.dump();
  }
  const std::string exit =
      outcome.exited ? "Some(" + std::to_string(outcome.exit_code) + ")" : "None";
  const std::string err = utf8_lossy(outcome.err);
  log_line("[reveal]   FAIL exit=" + exit + " stderr=" + err + "\n");
  return json{{"error", err}, {"ok", false}}.dump();
}

}  // namespace

std::vector<std::string> list_workspace_roots() {
  const char* home = std::getenv("HOME");
  if (!home || !is_valid_utf8(home)) return {};
  const std::string joined = (std::filesystem::path(home) / "project").string();
  struct stat info;
  if (::stat(joined.c_str(), &info) != 0) return {};
  return {canonical(joined).value_or(joined)};
}

bool is_inside(const std::string& target, const std::vector<std::string>& roots) {
  if (roots.empty()) return true;
  const std::vector<std::string> target_parts = path_components(target);
  for (const std::string& root : roots) {
    const std::vector<std::string> root_parts = path_components(root);
    if (root_parts.size() <= target_parts.size() &&
        std::equal(root_parts.begin(), root_parts.end(), target_parts.begin())) {
      return true;
    }
  }
  return false;
}

std::string handle_reveal(const std::string& file_path) {
  // Reveals take turns, so each one's log lines stay together.
  static std::mutex one_reveal_at_a_time;
  std::lock_guard turn(one_reveal_at_a_time);
  // A deleted file cannot be made canonical; the stored path still names it.
  const std::string target = canonical(file_path).value_or(file_path);
  if (is_inside(target, list_workspace_roots())) return reveal_reply(target);
  return outside_reply(target);
}

std::optional<std::string> RevealRun::reply() {
  std::lock_guard guard(lock_);
  return reply_;
}

std::shared_ptr<RevealRun> start_reveal(std::string file_path, std::function<void()> done) {
  // One at a time in the whole process: a page clicked again and again, or
  // a page of anyone's, starts one editor call and is told the rest wait.
  static std::atomic<bool> running{false};
  if (running.exchange(true)) return nullptr;
  auto run = std::make_shared<RevealRun>();
  std::thread([run, path = std::move(file_path), done = std::move(done)] {
    std::string reply = handle_reveal(path);
    // Free before the reply is out: whoever has it may ask for the next one.
    running = false;
    {
      std::lock_guard guard(run->lock_);
      run->reply_ = std::move(reply);
    }
    done();
  }).detach();
  return run;
}

}  // namespace qv
