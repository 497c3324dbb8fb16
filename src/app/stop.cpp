/*
 * Ends running previews and, with --all, the renderer kept for file snapshots. The arguments are
 * first turned into a list of previews, and a choice that cannot be met exits there, before
 * anything is signalled. The renderer comes next, then each preview in turn: SIGTERM, then polling
 * until the process has ended or a limit passes. A failure is printed and remembered, so the
 * remaining previews are still tried and the exit status is set only at the end.
 */
#include "app/stop.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "headless/kept_client.h"
#include "platform/os_error.h"
#include "platform/process_state.h"
#include "platform/text.h"
#include "client/discover.h"
#include "app/printers.h"
#include "protocol.h"

namespace qv {
namespace {

constexpr int STOP_FAILED = 2;
constexpr std::chrono::seconds STOP_LIMIT{5};

[[noreturn]] void fail(const std::string& message, const std::string& hint = "") {
  print_error(message);
  if (!hint.empty()) print_hint(hint);
  std::exit(STOP_FAILED);
}

// The pid comes from whatever answers on the port: only a qorin-vistel
// process is ever signalled, never another program that claims its pid.
bool is_qorin_vistel(long pid) {
  // The link names the binary the process runs. It cannot be read when the process is gone or
  // access is denied, and that counts as no match. Matching by prefix still accepts a binary
  // replaced while running, whose link ends in "qorin-vistel (deleted)".
  std::error_code failed;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", failed);
  return !failed && exe.filename().string().starts_with("qorin-vistel");
}

// The error text, or "" once the preview has ended.
std::string stop_one(const RunningPreview& preview) {
  if (!is_qorin_vistel(preview.pid)) {
    return "what answers on :" + std::to_string(preview.port) + " (pid " + std::to_string(preview.pid) +
           ") is not a qorin-vistel process";
  }
  if (::kill(static_cast<pid_t>(preview.pid), SIGTERM) != 0) {
    return "stop pid " + std::to_string(preview.pid) + ": " + os_error_text(errno);
  }
  // kill returns once the signal is sent, not once the process has ended, so the end is polled
  // for. The steady clock keeps a change of system time from altering the limit.
  const auto deadline = std::chrono::steady_clock::now() + STOP_LIMIT;
  while (!has_ended(static_cast<pid_t>(preview.pid))) {
    if (std::chrono::steady_clock::now() > deadline) {
      return "the preview on :" + std::to_string(preview.port) + " (pid " + std::to_string(preview.pid) +
             ") is still running after " + std::to_string(STOP_LIMIT.count()) + " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

// Tests the process before the deadline, so one that has already ended gives true whatever the
// limit.
bool ended_within(pid_t pid, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!has_ended(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The kept renderer of `snapshot OUT FILE`, asked over its socket to end.
// One that does not (stopped, stuck) gets SIGTERM (and SIGCONT, so a
// stopped one acts on it) if it is this program. nullopt: none runs.
std::optional<std::string> stop_renderer(pid_t& pid) {
  // `pid` is written only when a renderer answered; the caller may use it only when the result
  // holds a value.
  const std::optional<pid_t> asked = ask_kept_renderer_to_stop();
  if (!asked) return std::nullopt;
  pid = *asked;
  if (ended_within(pid, STOP_LIMIT)) return "";
  // Checked only now because asking over the socket signals nobody; the signals below do.
  if (!is_qorin_vistel(pid)) return "the kept renderer's socket is held by pid " + std::to_string(pid) + ", not a qorin-vistel process";
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  if (ended_within(pid, STOP_LIMIT)) return "";
  // Both waits have run out by here, so the time reported is 2 * 5 = 10 s.
  return "the kept renderer (pid " + std::to_string(pid) + ") is still running after " +
         std::to_string(2 * STOP_LIMIT.count()) + " s";
}

// A port wins over a file, and a file over --all. The port is asked directly, so it may lie
// outside the scanned range.
std::vector<RunningPreview> chosen(const StopArgs& args) {
  if (args.port != 0) {
    PortAnswer answer = ask_port(args.port);
    if (!answer.skipped.empty()) {
      fail("not stopping " + escape_controls(answer.skipped),
           "only a preview whose own process holds the port is stopped");
    }
    if (!answer.preview) fail("no running qorin-vistel answers on port " + std::to_string(args.port));
    return {*answer.preview};
  }
  const PreviewScan scan = scan_ports();
  for (const std::string& why : scan.skipped) print_hint(skipped_hint(why));
  const std::vector<RunningPreview>& running = scan.previews;
  if (args.file) {
    // Several previews can show the same file; all of them are returned and stopped.
    std::vector<RunningPreview> showing;
    for (const RunningPreview& preview : running) {
      if (shows_file(preview, *args.file)) showing.push_back(preview);
    }
    if (showing.empty()) {
      fail("no running qorin-vistel on ports " + std::string(PREVIEW_PORTS) + " shows " + escape_controls(*args.file),
           "`qorin-vistel list` shows what runs");
    }
    return showing;
  }
  // May be empty without being a failure, since the kept renderer can still be there to stop.
  if (args.all) return running;
  if (running.empty()) fail("no running qorin-vistel found on ports " + std::string(PREVIEW_PORTS), "pass --port <PORT> for a preview on another port");
  if (running.size() > 1) {
    fail(std::to_string(running.size()) + " previews are running on ports " + std::string(PREVIEW_PORTS),
         "say which with --port <PORT> or --file <FILE>, or stop them all with --all");
  }
  return running;
}

}  // namespace

void run_stop(const StopArgs& args) {
  const std::vector<RunningPreview> previews = chosen(args);
  bool failed = false;
  bool renderer_found = false;
  if (args.all) {
    pid_t pid = -1;
    // Three outcomes: no value means no renderer runs, an empty text means it ended, and any other
    // text is the error.
    if (const std::optional<std::string> error = stop_renderer(pid)) {
      renderer_found = true;
      if (error->empty()) {
        print_ok("stopped the kept renderer (pid " + std::to_string(pid) + ")");
      } else {
        print_error(*error);
        failed = true;
      }
    }
  }
  if (previews.empty() && !renderer_found) print_hint("no running qorin-vistel found on ports " + std::string(PREVIEW_PORTS) + "; nothing to stop");
  for (const RunningPreview& preview : previews) {
    if (preview.in_mcp_server) {
      // Its pid is the MCP server's: a signal would end the server and all it holds.
      const std::string why = "the preview on :" + std::to_string(preview.port) + " is served by an MCP server (pid " +
                              std::to_string(preview.pid) + ") and ends with it";
      // Under --all such a preview is passed over with a hint and the status stays 0; one chosen
      // by port, file or as the only one running is an error.
      if (args.all) {
        print_hint(why + "; left running");
      } else {
        print_error(why + "; end that server to end it");
        failed = true;
      }
      continue;
    }
    if (const std::string error = stop_one(preview); !error.empty()) {
      print_error(error);
      failed = true;
      continue;
    }
    // For a URL the source is what the user typed; the file is only the path it is served from.
    const bool url = preview.source.starts_with("http://") || preview.source.starts_with("https://");
    print_ok("stopped the preview of " + escape_controls(url ? preview.source : preview.file) + " on :" +
             std::to_string(preview.port) + " (pid " + std::to_string(preview.pid) + ")");
  }
  if (failed) std::exit(STOP_FAILED);
}

}  // namespace qv
