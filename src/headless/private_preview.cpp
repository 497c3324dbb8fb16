#include "headless/private_preview.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/cancel.h"
#include "platform/os_error.h"
#include "view/download.h"
#include "view/converted_reload.h"
#include "view/server.h"
#include "view/source.h"

namespace qv {
namespace {

// A local file as typed; a URL downloaded into `dir`, never to /tmp's
// shared name, so nothing of the run stays behind.
Result<ResolvedSource> resolve(const std::string& source, const std::string& dir) {
  std::error_code error;
  if (std::filesystem::is_directory(source, error)) return Error{source + " is a directory, not a .glb or .svg file"};
  if (!source.starts_with("http://") && !source.starts_with("https://")) return resolve_source(source, std::nullopt);
  if (std::filesystem::exists(source, error)) return resolve_source(source, std::nullopt);
  // A stalled server fails as under `view`; a client's cancel stops the wait.
  Result<std::string> path = download_model(source, dir, cancel_requested);
  if (!path) return Error{path.error()};
  return downloaded_source(source, path.value(), url_file_name(source));
}

Result<BoundPort> bind_any_port() {
  Result<int> fd = listen_on_loopback(0);
  if (!fd) return Error{"bind 127.0.0.1:0: " + fd.error()};
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // Port 0 let the system choose, so the number has to be read back from the socket, where it is
  // in network byte order.
  if (::getsockname(fd.value(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // close() may overwrite errno, so the reason is saved first.
    const int errnum = errno;
    ::close(fd.value());
    return Error{"bind 127.0.0.1:0: " + os_error_text(errnum)};
  }
  return BoundPort{fd.value(), static_cast<std::uint16_t>(ntohs(addr.sin_port))};
}

// The state of every private preview started, held from here so that it
// stays reachable (and the leak checker quiet) for the life of the process.
void keep_for_good(SharedContext* shared, LiveHub* live) {
  static std::mutex lock;
  static auto* kept = new std::vector<std::pair<SharedContext*, LiveHub*>>;
  std::lock_guard guard(lock);
  kept->emplace_back(shared, live);
}

}  // namespace

Result<PrivatePreview> start_private_preview(const std::string& source, const std::string& download_dir,
                                             bool follow_changes, bool kicad) {
  Result<ResolvedSource> resolved = resolve(source, download_dir);
  if (!resolved) return Error{resolved.error()};
  Result<BoundPort> bound = bind_any_port();
  if (!bound) return Error{bound.error()};

  // Both outlive every request: the server's threads run until the process ends.
  auto* live = new LiveHub;
  auto* shared = new SharedContext;
  keep_for_good(shared, live);
  shared->context = PreviewContext{
      .file_path = resolved.value().file_path,
      .source = source,
      .title = resolved.value().title,
      .toggles = initial_toggles(),
      .kind = kind_of(resolved.value().file_path),
      // A converted model is glTF's +Y up whatever kicad says: the converter turned it.
      .apply_zup = !kicad || !resolved.value().converted_from.empty(),
      .converted_from = resolved.value().converted_from,
  };
  shared->live = live;
  const bool local = resolved.value().file_path == source;
  if (follow_changes && local) start_live_reload(shared->context, true, *live);
  if (follow_changes && !resolved.value().converted_from.empty()) {
    start_converted_reload(resolved.value().converted_from, *shared, *live);
  }
  std::thread([fd = bound.value().fd, shared] {
    serve(fd, *shared);
    ::close(fd);
  }).detach();

  const std::uint16_t port = bound.value().port;
  return PrivatePreview{
      .port = port,
      .url = "http://127.0.0.1:" + std::to_string(port) + "/",
      .kind = shared->context.kind,
      .shared = shared,
      .live = live,
      .listener = bound.value().fd,
  };
}

}  // namespace qv
