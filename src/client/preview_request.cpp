/*
 * Sends one request to a preview and sorts the outcome into a parsed JSON object or an error text.
 * A refusal worded by the preview is passed on without the command's name in front.
 */
#include "client/preview_request.h"

#include "platform/http_client.h"
#include "platform/utf8.h"
#include "client/toggle.h"

namespace qv {
Result<PreviewReply> ask_preview(const std::string& command, std::uint16_t port, const std::string& method,
                                 const std::string& path, const std::string& body) {
  PreviewReply out;
  out.port = port;
  const std::string where = "the preview on :" + std::to_string(port);
  HttpRequest request;
  request.method = method;
  request.url = "http://127.0.0.1:" + std::to_string(port) + path;
  request.body = body;
  const HttpReply reply = http_request(request);
  if (!reply.ok && reply.status == 404) return Error{command + " failed: " + where + " shows a drawing, which has no parts"};
  if (!reply.ok) return Error{command + " failed: " + reply.error};
  // Invalid UTF-8 becomes an empty text, which does not parse and so ends in the error below.
  out.text = is_valid_utf8(reply.body) ? reply.body : "";
  if (const std::optional<std::string> refusal = refusal_in(out.text)) return Error{*refusal};
  out.body = nlohmann::json::parse(out.text, nullptr, false);
  if (!out.body.is_object()) {
    // Cut to 200 bytes first, since the cut may split a character.
    return Error{command + " failed: " + where + " sent no JSON object: " + utf8_lossy(reply.body.substr(0, 200))};
  }
  return out;
}

}  // namespace qv
