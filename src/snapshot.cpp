#include "snapshot.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/http_client.h"
#include "headless/png_header.h"
#include "headless/snapshot_file.h"
#include "platform/request_on_interrupt.h"
#include "previews/discover.h"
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

// The picture asked for and not yet collected. A command that ends without
// it withdraws it, so it never counts against the preview's queue.
struct Asked {
  std::uint16_t port = 0;
  std::uint64_t id = 0;
  std::string target() const { return "/api/snapshot/" + std::to_string(id); }
};
std::optional<Asked> asked;

void withdraw() {
  if (!asked) return;
  http_request({.method = "DELETE", .url = base_url(asked->port) + asked->target(), .timeout_ms = 1000});
  asked.reset();
}

[[noreturn]] void fail(const std::string& message) {
  withdraw();
  print_error(message);
  std::exit(SNAPSHOT_FAILED);
}

std::uint16_t port_of(const SnapshotArgs& args) {
  if (args.port != 0) return args.port;
  if (args.file) {
    const Result<std::uint16_t> showing = port_showing(*args.file);
    if (showing) return showing.value();
    print_error(showing.error());
    print_hint(FILE_NOT_SHOWN_HINT);
    std::exit(SNAPSHOT_FAILED);
  }
  const std::optional<std::uint16_t> found = find_viewer();
  if (found) return *found;
  print_error("no running qorin-vistel found on ports 8780-8800");
  print_hint("pass --port <PORT> explicitly");
  std::exit(SNAPSHOT_FAILED);
}

nlohmann::json parse_reply(const HttpReply& reply) {
  if (!reply.ok) fail("snapshot failed: " + reply.error);
  nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
  if (!body.is_object()) fail("snapshot failed: the preview answered something that is not JSON");
  return body;
}

[[noreturn]] void fail_with(std::uint16_t port, const std::string& error) {
  if (error == "no page") {
    fail("no page is showing this preview; open " + fill_proxy_url(proxy_url_template(), port) + " first");
  }
  fail("snapshot failed: " + error);
}

// Queues the picture; the id to ask for it by.
std::uint64_t ask(std::uint16_t port, const SnapshotArgs& args) {
  std::string url = base_url(port) + "/api/snapshot?view=" + encode_query_value(args.view);
  if (args.width) url += "&width=" + std::to_string(*args.width);
  if (args.height) url += "&height=" + std::to_string(*args.height);
  const nlohmann::json body = parse_reply(http_request({.method = "POST", .url = url}));
  if (body.value("ok", false) && body.contains("id") && body["id"].is_number_unsigned()) {
    asked = Asked{port, body["id"].get<std::uint64_t>()};
    request_on_interrupt(port, "DELETE", asked->target());
    return asked->id;
  }
  fail_with(port, body.value("error", std::string("no answer")));
}

// Asks until the page has answered or the time is up. The preview holds
// each request until the answer comes or a second has passed, so the
// picture is here as soon as the page sends it.
std::string wait_for_picture(std::uint16_t port, std::uint64_t id) {
  const std::string url = base_url(port) + "/api/snapshot/" + std::to_string(id);
  const auto deadline = std::chrono::steady_clock::now() + ANSWER_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    const HttpReply reply = http_request({.method = "GET", .url = url});
    if (reply.ok && reply.body.starts_with(PNG_SIGNATURE)) {
      clear_request_on_interrupt();
      asked.reset();  // collected: the preview has let it go
      return reply.body;
    }
    const nlohmann::json body = parse_reply(reply);
    if (!body.value("ok", false)) fail_with(port, body.value("error", std::string("no answer")));
  }
  fail("snapshot failed: the page did not send a picture within " + std::to_string(ANSWER_LIMIT.count()) +
       " s");
}

}  // namespace

void run_snapshot(const SnapshotArgs& args) {
  if (args.source) return run_file_snapshot(args);
  if (args.view.find(',') != std::string::npos) fail("several views need a SOURCE; ask a running preview for one at a time");
  if (args.json && args.out == STANDARD_OUTPUT) fail("--json is printed on standard output, which - gives the picture; name a file");
  // Before the page is asked to draw: a picture that cannot be kept is not worth waiting for.
  if (Status usable = check_snapshot_output(args.out); !usable) fail("write " + args.out + ": " + usable.error());
  const std::uint16_t port = port_of(args);
  const std::uint64_t id = ask(port, args);
  const std::string png = wait_for_picture(port, id);
  if (Status written = write_snapshot_output(args.out, png); !written) {
    fail("write " + args.out + ": " + written.error());
  }
  if (args.out == STANDARD_OUTPUT) return;  // the picture is the output
  // The preview hands the command the PNG alone, so what drew it goes unsaid.
  if (args.json) {
    std::cout << snapshot_json({{args.out, args.view, png}}, std::nullopt) << std::flush;
    return;
  }
  print_ok("wrote " + args.out + " (" + describe_png_size(png) + ", " + std::to_string(png.size()) + " bytes) via :" +
           std::to_string(port));
}

}  // namespace qv
