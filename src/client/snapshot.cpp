#include "client/snapshot.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <nlohmann/json.hpp>

#include "platform/http_client.h"
#include "headless/cleanup.h"
#include "headless/cancel.h"
#include "headless/png_header.h"
#include "headless/preview_page.h"
#include "headless/png_text.h"
#include "headless/snapshot_file.h"
#include "platform/request_on_interrupt.h"
#include "client/discover.h"
#include "app/printers.h"
#include "view/proxy.h"
#include "headless/snapshot_json.h"
#include "headless/snapshot_output.h"
#include "headless/snapshot_size.h"
#include "client/discover.h"
#include "client/toggle.h"

namespace qv {
namespace {

constexpr int SNAPSHOT_FAILED = 2;
// A software renderer on a busy machine has taken half a minute over one
// picture; a page that never answers must still not hold the command for ever.
constexpr std::chrono::seconds ANSWER_LIMIT{60};
// A page that shows the preview takes a picture within moments of its ask.
constexpr std::chrono::seconds OWN_PAGE_AFTER{3};
constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

std::string base_url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

std::string picture_target(std::uint64_t id) { return "/api/snapshot/" + std::to_string(id); }

void withdraw(std::uint16_t port, std::uint64_t id) {
  http_request({.method = "DELETE", .url = base_url(port) + picture_target(id), .timeout_ms = 1000});
}

Result<nlohmann::json> parse_reply(const HttpReply& reply) {
  if (!reply.ok) return Error{"snapshot failed: " + reply.error};
  nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
  if (!body.is_object()) return Error{"snapshot failed: the preview answered something that is not JSON"};
  return body;
}

Error refused(std::uint16_t port, const nlohmann::json& body) {
  const std::string error = body.value("error", std::string("no answer"));
  if (error == "no page") {
    return Error{std::string(NO_PAGE_ERROR) + "; open " + fill_proxy_url(proxy_url_template(), port) + " first"};
  }
  return Error{"snapshot failed: " + error};
}

// What a preview answers the ask: the picture, or the id to ask for it by
// (a preview of an older build, which does not hold the ask).
struct Asked {
  std::optional<std::string> png;
  std::uint64_t id = 0;
};

// Asks for the picture with wait=1: the preview holds the request until
// the page has answered, and that request is the picture's place in its
// queue, given up when this process ends, however it ends.
Result<Asked> ask_for(std::uint16_t port, const SnapshotAsk& ask, const PictureWait& waiting) {
  std::string url = base_url(port) + "/api/snapshot?" + (ask.sheet ? std::string("sheet=1") : "view=" + encode_query_value(ask.view));
  if (ask.width) url += "&width=" + std::to_string(ask.width);
  if (ask.height) url += "&height=" + std::to_string(ask.height);
  url += "&wait=1";
  const long limit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(ANSWER_LIMIT).count() + 10'000;
  const auto asked = std::chrono::steady_clock::now();
  // Asked at least once a second while the request is held.
  const auto still_wanted = [&] {
    if (waiting) waiting(std::nullopt, std::chrono::steady_clock::now() - asked);
    return cancel_requested();  // an MCP client's cancel
  };
  const HttpReply reply =
      http_request({.method = "POST", .url = url, .timeout_ms = limit_ms, .cancelled = still_wanted});
  if (!reply.ok && cancel_requested()) return Error{"snapshot failed: " + CANCELLED};
  if (reply.ok && reply.body.starts_with(PNG_SIGNATURE)) return Asked{reply.body, 0};
  const Result<nlohmann::json> body = parse_reply(reply);
  if (!body) return Error{body.error()};
  if (body.value().value("ok", false) && body.value().contains("id") && body.value()["id"].is_number_unsigned()) {
    return Asked{std::nullopt, body.value()["id"].get<std::uint64_t>()};
  }
  return refused(port, body.value());
}

// Asks until the page has answered or the time is up. The preview holds
// each request until the answer comes or a second has passed, so the
// picture is here as soon as the page sends it.
Result<std::string> collect(std::uint16_t port, std::uint64_t id, const PictureWait& waiting) {
  const std::string url = base_url(port) + picture_target(id);
  const auto asked = std::chrono::steady_clock::now();
  const auto deadline = asked + ANSWER_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waiting) waiting(id, std::chrono::steady_clock::now() - asked);
    if (cancel_requested()) return Error{"snapshot failed: " + CANCELLED};  // an MCP client's cancel
    const HttpReply reply = http_request({.method = "GET", .url = url});
    if (reply.ok && reply.body.starts_with(PNG_SIGNATURE)) return reply.body;
    const Result<nlohmann::json> body = parse_reply(reply);
    if (!body) return Error{body.error()};
    if (!body.value().value("ok", false)) return refused(port, body.value());
  }
  return Error{"snapshot failed: the page did not send a picture within " + std::to_string(ANSWER_LIMIT.count()) +
               " s"};
}

[[noreturn]] void fail(const std::string& message) {
  print_error(message);
  std::exit(SNAPSHOT_FAILED);
}

}  // namespace

Result<std::string> preview_picture(std::uint16_t port, const SnapshotAsk& ask, bool withdraw_on_interrupt,
                                    const PictureWait& waiting) {
  const Result<Asked> asked = ask_for(port, ask, waiting);
  if (!asked) return Error{asked.error()};
  if (asked.value().png) return *asked.value().png;
  const std::uint64_t id = asked.value().id;
  if (withdraw_on_interrupt) request_on_interrupt(port, "DELETE", picture_target(id));
  Result<std::string> png = collect(port, id, waiting);
  if (withdraw_on_interrupt) clear_request_on_interrupt();
  // Asking for a picture leaves it with the preview, so that nobody else's
  // request takes it: it is let go of here, had or not.
  withdraw(port, id);
  return png;
}

namespace {

bool asks_state(const SnapshotArgs& args) {
  return !args.isolate.empty() || !args.hide.empty() || args.section || args.ground || args.kicad;
}

// The browser and its profile go whatever ends the command; so does a
// picture it has queued.
Result<std::unique_ptr<PreviewPage>> own_page(std::uint16_t port, std::optional<std::uint64_t> queued) {
  clear_request_on_interrupt();
  run_cleanups_on_signals();
  if (queued) add_cleanup([port, id = *queued] { withdraw(port, id); });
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
