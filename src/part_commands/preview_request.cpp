/*
 * Finds the port of a running preview, sends it one HTTP request on the local machine and hands
 * back the reply as text and as JSON. Callers get a reply only if it is a JSON object without a
 * refusal; every other outcome goes through fail and does not return.
 */
#include "part_commands/preview_request.h"

#include <cstdlib>

#include "platform/http_client.h"
#include "platform/utf8.h"
#include "printers.h"
#include "toggle.h"

namespace qv {
namespace {

constexpr int FAILED = 2;

[[noreturn]] void fail(const std::string& message) {
  print_error(message);
  std::exit(FAILED);
}

}  // namespace

PreviewReply ask_preview(const std::string& command, std::uint16_t port, const std::optional<std::string>& file,
                         const std::string& method, const std::string& path, const std::string& body) {
  PreviewReply out;
  out.port = preview_port_or_exit(port, file, FAILED);
  const std::string where = "the preview on :" + std::to_string(out.port);
  HttpRequest request;
  request.method = method;
  request.url = "http://127.0.0.1:" + std::to_string(out.port) + path;
  request.body = body;
  const HttpReply reply = http_request(request);
  // Tested before the general failure, which would also match a 404 and hide the reason.
  if (!reply.ok && reply.status == 404) fail(command + " failed: " + where + " shows a drawing, which has no parts");
  if (!reply.ok) fail(command + " failed: " + reply.error);
  out.text = is_valid_utf8(reply.body) ? reply.body : "";
  if (const std::optional<std::string> refusal = refusal_in(out.text)) fail(*refusal);
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so ends in
  // the message below. Text emptied for invalid UTF-8 fails the same way.
  out.body = nlohmann::json::parse(out.text, nullptr, false);
  // Quotes the raw body, since out.text may have been emptied. The cut at 200 bytes can split a
  // character, which the lossy conversion tolerates.
  if (!out.body.is_object()) fail(command + " failed: " + where + " sent no JSON object: " + utf8_lossy(reply.body.substr(0, 200)));
  return out;
}

}  // namespace qv
