/*
 * Takes a preview from its source to a running server. A source is resolved to a file, a port is
 * bound, make_preview joins both into shared state, and serve_preview starts the watcher and then
 * blocks in the server. When a first conversion is still running, resolve_for_view returns an
 * empty file path and sets `running`; mark_converting must then hand that over before
 * serve_preview, which chooses its watcher by it.
 */
#include "view/view.h"

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/text.h"
#include "platform/utf8.h"
#include "view/proxy.h"
#include "view/converted_reload.h"
#include "convert/convert_model.h"
#include "view/first_conversion.h"
#include "view/live_routes.h"
#include "view/server.h"
#include "view/source.h"

namespace qv {

Result<ResolvedSource> resolve_preview_file(const std::string& source, const std::optional<std::string>& title) {
  Result<ResolvedSource> resolved = resolve_source(source, title);
  if (!resolved) return resolved;
  // A directory would be announced and then answered with a read error at
  // every request, and a FIFO or a device (/dev/zero) never ends: refused
  // before anything is bound.
  const std::string& file_path = resolved.value().file_path;
  std::error_code ignored;
  // The error_code overload does not throw. A file that has vanished gives a status that is not
  // regular, so the second check refuses it.
  const std::filesystem::file_status status = std::filesystem::status(file_path, ignored);
  if (std::filesystem::is_directory(status)) return Error{file_path + " is a directory, not a .glb or .svg file"};
  if (!std::filesystem::is_regular_file(status)) {
    return Error{file_path + " is not a regular file (a FIFO, a device or a socket)"};
  }
  return resolved;
}

Result<BoundPort> bind_preview_port(std::uint16_t wanted) {
  if (wanted == 0) {
    Result<BoundPort> picked = pick_free_port();
    if (!picked) return Error{"bind 127.0.0.1:0: " + picked.error()};
    return picked;
  }
  Result<int> listener = listen_on_loopback(wanted);
  if (!listener) return Error{"bind 127.0.0.1:" + std::to_string(wanted) + ": " + listener.error()};
  return BoundPort{listener.value(), wanted};
}

Preview make_preview(const ResolvedSource& resolved, const BoundPort& bound, const std::string& source, bool kicad) {
  Preview preview;
  preview.bound = bound;
  preview.page_url = fill_proxy_url(proxy_url_template(), bound.port);
  // True when the path is served exactly as typed; a download or a converted .glb has another
  // path.
  preview.local = resolved.file_path == source;
  preview.converted_from = resolved.converted_from;
  preview.shared = new SharedContext;
  preview.shared->context = PreviewContext{
      .file_path = resolved.file_path,
      .source = source,
      .title = resolved.title,
      .toggles = initial_toggles(),
      .kind = kind_of(resolved.file_path),
      // A converted model is glTF's +Y up whatever --kicad says: the converter turned it.
      .apply_zup = !kicad || !resolved.converted_from.empty(),
      .converted_from = resolved.converted_from,
      .conversion_problems = resolved.problems,
  };
  preview.live = new LiveHub;
  // serve receives the shared context alone, so the hub is reached through it.
  preview.shared->live = preview.live;
  return preview;
}

Status serve_preview(const Preview& preview, const std::function<void()>& beside) {
  // Converted models are followed through their source, since the .glb changes only when that is
  // converted again. Each branch returns before serve, which holds this thread.
  if (preview.converted_from.empty()) {
    start_live_reload(preview.shared->context, preview.local, *preview.live);
  } else if (preview.converting) {
    // New versions are followed once the first conversion is over, so two never run at once.
    follow_first_conversion(preview.converting, *preview.shared, *preview.live,
                            [source = preview.converted_from, &shared = *preview.shared, &live = *preview.live] {
                              // The source string is copied into the callback, which may run long
                              // after this point; shared and live are heap objects that nothing
                              // here frees, so references do.
                              start_converted_reload(source, shared, live);
                            });
  } else {
    start_converted_reload(preview.converted_from, *preview.shared, *preview.live);
  }
  // An empty function tests false and starts no thread.
  if (beside) std::thread(beside).detach();
  return serve(preview.bound.fd, *preview.shared);
}

Result<ResolvedSource> resolve_for_view(const std::string& source, const std::optional<std::string>& title,
                                        bool detach, std::shared_ptr<FirstConversion>& running) {
  std::error_code error;
  // A URL may also end in a converted extension, so the existence check sends it, like a missing
  // file, down the ordinary path to be downloaded or reported.
  if (detach || !needs_conversion(source) || !std::filesystem::exists(source, error)) {
    return resolve_preview_file(source, title);
  }
  Result<StartedConversion> started = start_first_conversion(source);
  if (!started) return Error{started.error()};
  const std::optional<std::string> name = last_component(source);
  const std::string shown = title.value_or(name ? utf8_lossy(*name) : source);
  // A conversion already finished is served like any converted file, and `running` is left as the
  // caller passed it.
  if (const std::optional<ConvertedModel>& ready = started.value().ready) {
    return ResolvedSource{ready->glb.string(), shown, source, ready->facts.problems};
  }
  running = started.value().running;
  // There is no .glb to name yet. The filled converted_from still tells make_preview and
  // serve_preview that this is a converted model.
  return ResolvedSource{"", shown, source};
}

// A null `running` changes nothing, so this can be called after every resolve_for_view. All three
// marks are set together: the watcher choice, the manifest's flag and the hub's opening state.
void mark_converting(Preview& preview, std::shared_ptr<FirstConversion> running) {
  if (!running) return;
  preview.converting = std::move(running);
  preview.shared->context.converting = true;
  preview.live->opening = Opening::Converting;
}

}  // namespace qv
