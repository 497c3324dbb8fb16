/*
 * Runs the process that holds the browsers between calls. Start-up checks the folder, binds the
 * socket, starts a watcher thread and only then reports ready; after that each accepted connection
 * gets a detached thread that reads one JSON line and answers it. Draws are handed to KeptFiles,
 * while a count of running draws, a retired flag and the time of the last draw are shared under
 * one mutex with the watcher. The watcher ends the process when it is idle or retired, and a stop
 * request ends it directly.
 */
#include "headless/kept_renderer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "headless/browser.h"
#include "headless/cleanup.h"
#include "headless/kept_dir.h"
#include "headless/kept_files.h"
#include "headless/kept_identity.h"
#include "headless/kept_socket.h"
#include "headless/kept_start.h"
#include "headless/kept_client.h"
#include "headless/picture_state.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Browser start, page, model and picture on a busy machine with a software
// renderer; a dead page is found sooner (headless/liveness.h).
constexpr std::chrono::seconds PICTURE_LIMIT{90};
// A client has this long to send its request line.
constexpr std::chrono::seconds REQUEST_LIMIT{10};
// 1,048,576 bytes: a bound on what a client that never sends a newline can make the process
// buffer.
constexpr std::size_t REQUEST_LINE_LIMIT = 1 << 20;
constexpr std::chrono::milliseconds IDLE_LOOK_EVERY{200};

// Used before the socket is listening. The text on the pipe becomes the error that
// start_kept_renderer returns, and the exit closes the pipe, which ends that side's wait. _Exit
// runs no destructors or exit handlers.
[[noreturn]] void fail_to_start(const std::string& why) {
  const std::string line = why + "\n";
  const ssize_t ignored = ::write(READY_FD, line.data(), line.size());
  (void)ignored;
  std::_Exit(2);
}

// One object serves the whole process; it is allocated once and not deleted, because detached
// threads go on using it. lock_ guards busy_, retired_ and last_done_, and is not held while
// pictures are drawn.
class Renderer {
 public:
  Renderer(KeptPaths paths, std::string identity, std::string browser, int keep_seconds, ino_t socket_inode)
      : paths_(std::move(paths)), identity_(std::move(identity)), files_(std::move(browser)),
        socket_inode_(socket_inode), keep_(keep_seconds), last_done_(Clock::now()) {}

  void serve(int fd);
  // Ends the process once idle for the keep time, or once retired and done.
  [[noreturn]] void watch_idle();

 private:
  json draw(const json& request, std::string& bytes);
  json status();
  // No new calls: the socket's name goes (if it is still ours), so the
  // next call starts another renderer; the calls under way finish.
  void retire_locked();
  void unlink_socket_if_ours();
  bool socket_is_ours() const;

  KeptPaths paths_;
  std::string identity_;
  KeptFiles files_;
  // The inode seen right after binding; it tells this renderer's socket from one that another
  // renderer later bound at the same path.
  ino_t socket_inode_;
  std::mutex lock_;
  // Draws admitted and not yet finished; status requests and refused draws are not counted.
  int busy_ = 0;
  bool retired_ = false;
  int keep_;
  // Set at construction too, so a renderer that is never asked to draw still ends after its keep
  // time.
  Clock::time_point last_done_;
};

bool Renderer::socket_is_ours() const {
  struct stat info{};
  return ::lstat(paths_.socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == socket_inode_;
}

void Renderer::unlink_socket_if_ours() {
  if (socket_is_ours()) ::unlink(paths_.socket.c_str());
}

// The caller holds lock_. A second call does nothing, so a name bound later by a successor is left
// alone.
void Renderer::retire_locked() {
  if (retired_) return;
  retired_ = true;
  unlink_socket_if_ours();
}

json Renderer::status() {
  std::lock_guard guard(lock_);
  // While a draw runs the idle time is reported as zero, however long ago the last one ended.
  const auto idle = busy_ > 0 ? Clock::duration::zero() : Clock::now() - last_done_;
  return {{"ok", true},
          {"pid", ::getpid()},
          {"files", files_.kept()},
          {"idleSeconds", std::chrono::duration_cast<std::chrono::seconds>(idle).count()},
          {"keepSeconds", keep_}};
}

// The request is checked in full before it is counted, so a malformed one neither retires the
// renderer nor changes its keep time. The pictures are joined in `bytes` in the order of the asks,
// and `sizes` says where to cut: sizes 1200 and 800 mean 2000 bytes, the second picture starting
// at byte 1200.
json Renderer::draw(const json& request, std::string& bytes) {
  const std::string identity = request.value("identity", "");
  const std::string source = request.value("source", "");
  const int keep = request.value("keep", keep_);
  std::vector<SnapshotAsk> asks;
  if (request.contains("asks") && request["asks"].is_array()) {
    for (const json& text : request["asks"]) {
      if (!text.is_string()) return {{"ok", false}, {"error", "an ask that is not text"}};
      std::variant<SnapshotAsk, std::string> parsed = parse_snapshot_query(text.get<std::string>());
      if (const auto* error = std::get_if<std::string>(&parsed)) return {{"ok", false}, {"error", *error}};
      asks.push_back(std::get<SnapshotAsk>(parsed));
    }
  }
  if (asks.empty() || source.empty()) return {{"ok", false}, {"error", "a draw request needs a source and asks"}};
  Result<PictureState> state = picture_state_from_json(request.value("state", json::object()));
  if (!state) return {{"ok", false}, {"error", state.error()}};
  {
    // The identity check, the retired check and the count share one hold of the lock; otherwise
    // the watcher could end the process between the check and ++busy_. A foreign identity retires
    // the renderer even while other draws run, and the watcher waits for those.
    std::lock_guard guard(lock_);
    if (identity != identity_) retire_locked();
    if (retired_) return {{"ok", false}, {"restart", true}};
    ++busy_;
    keep_ = keep;  // the latest caller's keep time counts
  }
  Result<DrawnPictures> taken = files_.pictures(source, state.value(), asks, PICTURE_LIMIT);
  {
    // Idle time runs from the end of a draw, so a draw longer than the keep time does not use it
    // up.
    std::lock_guard guard(lock_);
    --busy_;
    last_done_ = Clock::now();
  }
  if (!taken) return {{"ok", false}, {"error", taken.error()}};
  json sizes = json::array();
  for (const std::string& png : taken.value().pngs) {
    sizes.push_back(png.size());
    bytes += png;
  }
  const json renderer = taken.value().renderer ? json(*taken.value().renderer) : json(nullptr);
  return {{"ok", true}, {"renderer", renderer}, {"sizes", sizes}};
}

// Owns `fd` and closes it on each path that returns. The peer's uid is checked before a byte of
// the request is read.
void Renderer::serve(int fd) {
  std::string rest;
  std::string bytes;
  json reply;
  Result<Peer> peer = socket_peer(fd);
  if (!peer || peer.value().uid != ::geteuid()) {
    reply = {{"ok", false}, {"error", "refused: this renderer serves uid " + std::to_string(::geteuid()) + " only"}};
    (void)send_text(fd, reply.dump() + "\n");
    ::close(fd);
    return;
  }
  Result<std::string> line = read_line(fd, rest, REQUEST_LINE_LIMIT, Clock::now() + REQUEST_LIMIT);
  if (!line) {
    ::close(fd);
    return;
  }
  // Parsing without exceptions gives a discarded value for bad JSON; that is no object, so the
  // command stays empty and the answer is "unknown request".
  const json request = json::parse(line.value(), nullptr, false);
  const std::string command = request.is_object() ? request.value("command", "") : "";
  if (command == "draw") {
    reply = draw(request, bytes);
  } else if (command == "status") {
    reply = status();
  } else if (command == "stop") {
    (void)send_text(fd, json{{"ok", true}}.dump() + "\n");
    {
      std::lock_guard guard(lock_);
      retire_locked();
    }
    // The reply was sent first because this call does not return. Unlike retiring, a stop does not
    // wait for running draws.
    clean_up_and_exit(0);
  } else {
    reply = {{"ok", false}, {"error", "unknown request"}};
  }
  // The caller may have gone (Ctrl-C): nothing to do about it.
  if (send_text(fd, reply.dump() + "\n")) (void)send_text(fd, bytes);
  ::close(fd);
}

// The lock is still held when clean_up_and_exit is called, so no draw can be admitted once the end
// is decided. With a keep time of 60 s, the end comes at the first look 60 s or more after the
// last draw.
void Renderer::watch_idle() {
  for (;;) {
    std::this_thread::sleep_for(IDLE_LOOK_EVERY);
    std::lock_guard guard(lock_);
    // A socket deleted or replaced (by hand, by a call that found it dead)
    // can never be reached again: this renderer retires.
    if (!socket_is_ours()) retired_ = true;
    if (busy_ > 0) continue;
    if (retired_ || Clock::now() - last_done_ >= std::chrono::seconds(keep_)) {
      retire_locked();
      // Every browser's group killed and reaped, every scratch folder removed.
      clean_up_and_exit(0);
    }
  }
}

}  // namespace

void run_kept_renderer() {
  ::signal(SIGPIPE, SIG_IGN);
  // Leaves the folder the caller started it from, so a long-lived process does not keep that
  // folder's file system in use.
  if (::chdir("/") != 0) fail_to_start("chdir /: failed");
  run_cleanups_on_signals();
  Result<int> keep = keep_renderer_seconds();
  if (!keep) fail_to_start(keep.error());
  Result<std::string> browser = find_browser();
  if (!browser) fail_to_start(browser.error());
  const KeptPaths paths = kept_paths();
  if (Status fit = check_kept_dir(paths.dir); !fit) fail_to_start(fit.error());
  Result<int> listening = listen_unix(paths.socket);
  if (!listening) fail_to_start(listening.error());
  // Taken straight after binding, as both the Renderer and the signal cleanup recognise the socket
  // by this inode.
  struct stat info{};
  ::lstat(paths.socket.c_str(), &info);
  auto* renderer = new Renderer(paths, program_identity(browser.value()), browser.value(), keep.value(), info.st_ino);
  // Killed by a signal, it takes its socket's name with it too.
  add_cleanup([paths, inode = info.st_ino] {
    struct stat now{};
    if (::lstat(paths.socket.c_str(), &now) == 0 && now.st_ino == inode) ::unlink(paths.socket.c_str());
  });
  std::thread([renderer] { renderer->watch_idle(); }).detach();
  // Written only once the socket listens, so a caller that connects on reading it finds a
  // listener.
  const ssize_t said = ::write(READY_FD, "ready\n", 6);
  (void)said;
  ::close(READY_FD);
  for (;;) {
    const int fd = ::accept4(listening.value(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted accept, or a client that left before it was accepted, says nothing about
      // the listener: try again at once.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // out of descriptors: a moment
      continue;
    }
    std::thread([renderer, fd] { renderer->serve(fd); }).detach();
  }
}

}  // namespace qv
