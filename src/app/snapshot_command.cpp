#include "app/snapshot_command.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/file_snapshot.h"
#include "app/printers.h"
#include "client/discover.h"
#include "client/snapshot.h"
#include "client/toggle.h"
#include "headless/png_header.h"
#include "headless/png_text.h"
#include "headless/preview_page.h"
#include "headless/snapshot_json.h"
#include "headless/snapshot_output.h"
#include "headless/snapshot_size.h"
#include "platform/cleanup.h"
#include "platform/request_on_interrupt.h"

namespace qv {
namespace {

constexpr int SNAPSHOT_FAILED = 2;
// A page that shows the preview takes a picture within moments of its ask.
constexpr std::chrono::seconds OWN_PAGE_AFTER{3};

[[noreturn]] void fail(const std::string& message) {
  print_error(message);
  std::exit(SNAPSHOT_FAILED);
}

bool asks_state(const SnapshotArgs& args) {
  return !args.isolate.empty() || !args.hide.empty() || args.section || args.ground || args.kicad;
}

// The browser and its profile go whatever ends the command; so does a
// picture it has queued.
Result<std::unique_ptr<PreviewPage>> own_page(std::uint16_t port, std::optional<std::uint64_t> queued) {
  clear_request_on_interrupt();
  run_cleanups_on_signals();
  if (queued) add_cleanup([port, id = *queued] { withdraw_picture(port, id); });
  return open_preview_page(port);
}

// The picture of what the preview on `port` shows: drawn by a page that
// shows it, else by a headless page of this command's own, closed after.
Result<std::string> picture_of_preview(std::uint16_t port, const SnapshotAsk& ask) {
  const std::optional<RunningPreview> preview = probe_preview(port);
  if (!preview) return preview_picture(port, ask, true);  // its answer says what is there
  std::unique_ptr<PreviewPage> page;
  if (preview->page_open) {
    // A page closed a moment ago (one of an earlier snapshot's) counts as
    // open for half a minute: when none has taken the picture soon, a page
    // of this command's own is opened beside it, and whichever polls first draws it.
    std::optional<Error> failed;
    const PictureWait open_one_if_slow = [&](std::optional<std::uint64_t> id, std::chrono::steady_clock::duration waited) {
      if (page || failed || waited < OWN_PAGE_AFTER) return;
      Result<std::unique_ptr<PreviewPage>> opened = own_page(port, id);
      if (opened) page = std::move(opened.value());
      else failed = Error{"snapshot failed: " + opened.error()};
    };
    Result<std::string> png = preview_picture(port, ask, true, open_one_if_slow);
    if (failed) return *failed;
    if (png || !png.error().starts_with(NO_PAGE_ERROR)) return png;
  }
  if (!page) {
    Result<std::unique_ptr<PreviewPage>> opened = own_page(port, std::nullopt);
    if (!opened) return Error{"snapshot failed: " + opened.error()};
    page = std::move(opened.value());
  }
  if (Status polling = wait_for_polling_page(*page); !polling) return Error{"snapshot failed: " + polling.error()};
  return preview_picture(port, ask, false);
}

}  // namespace

void run_snapshot(const SnapshotArgs& args) {
  if (args.source) return run_file_snapshot(args);
  if (asks_state(args)) {
    fail("--isolate, --hide, --section, --ground and --kicad are for a SOURCE; a running preview is pictured as it "
         "shows: change it with `isolate`, `hide`, `section` and `toggle`");
  }
  if (args.view.find(',') != std::string::npos) fail("several views need a SOURCE; ask a running preview for one at a time");
  if (Status size = check_picture_size(args.width, args.height); !size) fail(size.error());
  if (args.json && args.out == STANDARD_OUTPUT) fail("--json is printed on standard output, which - gives the picture; name a file");
  // Before the page is asked to draw: a picture that cannot be kept is not worth waiting for.
  if (Status usable = check_snapshot_output(args.out); !usable) fail("write " + args.out + ": " + usable.error());
  // A port named wins over --file, as it always has for this command.
  const std::optional<std::string> file = args.port != 0 ? std::nullopt : args.file;
  std::vector<std::string> skipped;
  const Result<std::uint16_t> port = preview_port(args.port, file, &skipped);
  for (const std::string& why : skipped) print_hint(skipped_hint(why));
  if (!port) {
    print_error(port.error());
    print_hint(preview_port_hint(file));
    std::exit(SNAPSHOT_FAILED);
  }
  if (const std::optional<RunningPreview> preview = probe_preview(port.value()); preview && !preview->file.empty()) {
    if (Status usable = check_snapshot_output(args.out, OutputRule::AsShell, preview->file); !usable) {
      fail("write " + args.out + ": " + usable.error());
    }
  }
  const Result<std::string> png =
      picture_of_preview(port.value(), SnapshotAsk{args.view, args.width.value_or(0), args.height.value_or(0), args.sheet});
  if (!png) fail(png.error());
  if (Status written = write_snapshot_output(args.out, png.value()); !written) {
    fail("write " + args.out + ": " + written.error());
  }
  if (std::optional<std::string> warning = png_warning(png.value())) print_warning(*warning);
  if (args.out == STANDARD_OUTPUT) return;  // the picture is the output
  // The preview hands the command the PNG alone, so what drew it goes unsaid.
  if (args.json) {
    std::cout << snapshot_json({{args.out, args.view, png.value()}}, std::nullopt) << std::flush;
    return;
  }
  print_ok("wrote " + args.out + " (" + describe_png_size(png.value()) + ", " + std::to_string(png.value().size()) +
           " bytes) via :" + std::to_string(port.value()));
}

}  // namespace qv
