#include "app/file_snapshot.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <cstdlib>
#include <iostream>

#include "headless/snapshot_file.h"
#include "platform/cleanup.h"
#include "headless/kept_client.h"
#include "headless/picture_state.h"
#include "headless/png_header.h"
#include "headless/png_text.h"
#include "headless/renderer.h"
#include "headless/session.h"
#include "app/printers.h"
#include "headless/snapshot_json.h"
#include "headless/snapshot_output.h"
#include "headless/snapshot_size.h"

namespace qv {
namespace {

constexpr int SNAPSHOT_FAILED = 2;
// Browser start, page, model and picture on a busy machine with a software
// renderer; a page that never answers must still end the run.
constexpr std::chrono::seconds RUN_LIMIT{90};

[[noreturn]] void fail(const std::string& message) {
  print_error(message);
  std::exit(SNAPSHOT_FAILED);
}

// Through the kept renderer unless QORIN_VISTEL_KEEP_RENDERER is 0 or
// none can be had; then in this process, as one run.
Result<DrawnPictures> draw(const std::string& source, const std::string& browser, const PictureState& state,
                           const std::vector<SnapshotAsk>& asks, int keep_seconds) {
  if (keep_seconds > 0) {
    Result<std::optional<DrawnPictures>> kept = draw_with_kept_renderer(source, browser, state, asks, keep_seconds);
    if (!kept) return Error{kept.error()};
    if (kept.value()) return std::move(*kept.value());
  }
  Result<std::unique_ptr<HeadlessSession>> session = HeadlessSession::open(source, browser, false, state.kicad);
  if (!session) return Error{session.error()};
  if (Status applied = apply_picture_state(*session.value()->preview().shared, state); !applied) {
    return Error{applied.error()};
  }
  return session.value()->drawn(asks, RUN_LIMIT);
}

// The options as one whole state: what is not given is the default.
PictureState state_of(const SnapshotArgs& args) {
  PictureState state;
  state.isolate = args.isolate;
  state.hide = args.hide;
  if (args.section) {
    Result<Section> section = parse_section_text(*args.section);
    if (!section) fail(section.error());
    state.section = section.value();
  }
  if (args.ground) state.ground = *args.ground == "on";
  state.kicad = args.kicad;
  return whole_picture_state(state);
}

}  // namespace

void run_file_snapshot(const SnapshotArgs& args) {
  if (args.port != 0) fail("--port names a running preview; a SOURCE is drawn on a private one, so give one or the other");
  const Result<RendererSetting> renderer = renderer_setting();
  if (!renderer) fail(renderer.error());
  Result<std::string> browser = find_browser();
  if (!browser) fail(browser.error());
  Result<int> keep_seconds = keep_renderer_seconds();
  if (!keep_seconds) fail(keep_seconds.error());
  if (Status size = check_picture_size(args.width, args.height); !size) fail(size.error());
  const PictureState state = state_of(args);
  run_cleanups_on_signals();

  const std::vector<std::string> views = split_views(args.view);
  const bool several = views.size() > 1;
  if (several && args.out == STANDARD_OUTPUT) fail("several views need a file name to write OUT-VIEW.png beside; - is one picture");
  if (args.json && args.out == STANDARD_OUTPUT) fail("--json is printed on standard output, which - gives the picture; name a file");
  // Before the browser starts: a picture that cannot be kept is not worth drawing.
  for (const std::string& view : views) {
    const std::string path = picture_path(args.out, view, several);
    if (Status usable = check_snapshot_output(path, OutputRule::AsShell, *args.source); !usable) {
      fail("write " + path + ": " + usable.error());
    }
  }
  std::vector<SnapshotAsk> asks;
  for (const std::string& view : views) asks.push_back({view, args.width.value_or(0), args.height.value_or(0), args.sheet});

  // The session is gone (browser stopped, files removed) before anything is
  // printed or the process ends.
  Result<DrawnPictures> taken = draw(*args.source, browser.value(), state, asks, keep_seconds.value());
  if (!taken) fail("snapshot failed: " + taken.error());
  const std::vector<std::string>& pngs = taken.value().pngs;
  const std::optional<std::string>& drawn_by = taken.value().renderer;
  if (drawn_by) {
    if (std::optional<std::string> notice = renderer_notice(renderer.value(), *drawn_by)) print_hint(*notice);
  }
  std::vector<WrittenPicture> written_pictures;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const std::string path = picture_path(args.out, views[i], several);
    if (Status written = write_snapshot_output(path, pngs[i]); !written) fail("write " + path + ": " + written.error());
    if (std::optional<std::string> warning = png_warning(pngs[i])) print_warning(path + ": " + *warning);
    if (args.json) written_pictures.push_back({path, views[i], pngs[i]});
    if (path == STANDARD_OUTPUT || args.json) continue;  // the picture, or the JSON, is the output
    print_ok("wrote " + path + " (" + describe_png_size(pngs[i]) + ", " + std::to_string(pngs[i].size()) + " bytes) of " +
             *args.source);
  }
  if (args.json) {
    std::cout << snapshot_json(written_pictures, drawn_by ? std::optional(renderer_name(*drawn_by)) : std::nullopt)
              << std::flush;
  }
}

}  // namespace qv
