#include "snapshot.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/http_client.h"
#include "headless/png_header.h"
#include "headless/png_text.h"
#include "headless/snapshot_file.h"
#include "platform/request_on_interrupt.h"
#include "printers.h"
#include "proxy.h"
#include "snapshot_json.h"
#include "snapshot_output.h"
#include "toggle.h"

namespace qv {
namespace {

constexpr int SNAPSHOT_FAILED = 2;
// A software renderer on a busy machine has taken half a minute over one
// picture; a page that never answers must still not hold the command for ever.
constexpr std::chrono::seconds ANSWER_LIMIT{60};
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
    return Error{"no page is showing this preview; open " + fill_proxy_url(proxy_url_template(), port) + " first"};
  }
  return Error{"snapshot failed: " + error};
}

// Queues the picture; the id to ask for it by.
Result<std::uint64_t> queue(std::uint16_t port, const SnapshotAsk& ask) {
  std::string url = base_url(port) + "/api/snapshot?" + (ask.sheet ? std::string("sheet=1") : "view=" + encode_query_value(ask.view));
  if (ask.width) url += "&width=" + std::to_string(ask.width);
  if (ask.height) url += "&height=" + std::to_string(ask.height);
  const Result<nlohmann::json> body = parse_reply(http_request({.method = "POST", .url = url}));
  if (!body) return Error{body.error()};
  if (body.value().value("ok", false) && body.value().contains("id") && body.value()["id"].is_number_unsigned()) {
    return body.value()["id"].get<std::uint64_t>();
  }
  return refused(port, body.value());
}

// Asks until the page has answered or the time is up. The preview holds
// each request until the answer comes or a second has passed, so the
// picture is here as soon as the page sends it.
Result<std::string> collect(std::uint16_t port, std::uint64_t id) {
  const std::string url = base_url(port) + picture_target(id);
  const auto deadline = std::chrono::steady_clock::now() + ANSWER_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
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

Result<std::string> preview_picture(std::uint16_t port, const SnapshotAsk& ask, bool withdraw_on_interrupt) {
  const Result<std::uint64_t> id = queue(port, ask);
  if (!id) return Error{id.error()};
  if (withdraw_on_interrupt) request_on_interrupt(port, "DELETE", picture_target(id.value()));
  Result<std::string> png = collect(port, id.value());
  if (withdraw_on_interrupt) clear_request_on_interrupt();
  // Collected, the preview has let it go; otherwise it must not count
  // against the preview's queue.
  if (!png) withdraw(port, id.value());
  return png;
}

void run_snapshot(const SnapshotArgs& args) {
  if (args.source) return run_file_snapshot(args);
  if (args.view.find(',') != std::string::npos) fail("several views need a SOURCE; ask a running preview for one at a time");
  if (args.json && args.out == STANDARD_OUTPUT) fail("--json is printed on standard output, which - gives the picture; name a file");
  // Before the page is asked to draw: a picture that cannot be kept is not worth waiting for.
  if (Status usable = check_snapshot_output(args.out); !usable) fail("write " + args.out + ": " + usable.error());
  // A port named wins over --file, as it always has for this command.
  const std::optional<std::string> file = args.port != 0 ? std::nullopt : args.file;
  const Result<std::uint16_t> port = preview_port(args.port, file);
  if (!port) {
    print_error(port.error());
    print_hint(preview_port_hint(file));
    std::exit(SNAPSHOT_FAILED);
  }
  const Result<std::string> png =
      preview_picture(port.value(), SnapshotAsk{args.view, args.width.value_or(0), args.height.value_or(0), args.sheet}, true);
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
