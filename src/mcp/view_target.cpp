/*
 * Carries the part tools' reads and changes to one of two places. A port is reached over the
 * preview's HTTP API, a file through its warm session in this process, and both give the caller
 * the same kind of JSON or an error. read_target must come first, because the other functions take
 * it that exactly one of the two is set.
 */
#include "mcp/view_target.h"

#include "convert/formats.h"
#include "mcp/warm_sessions.h"
#include "client/preview_request.h"
#include "parts/part_list.h"
#include "view/parts_routes.h"

namespace qv::mcp {
namespace {

// The preview state of the file's warm session; a drawing has no parts.
Result<SharedContext*> model_preview(const std::string& file) {
  // Opens the session on first use. A later warm_session call may end it to make room, so the
  // pointer returned below is for use within the current call, not for storing.
  Result<HeadlessSession*> session = warm_session(file);
  if (!session) return Error{session.error()};
  const PrivatePreview& preview = session.value()->preview();
  if (preview.kind != SourceKind::Glb) return Error{file + " is a drawing, which has no parts"};
  return preview.shared;
}

}  // namespace

json target_properties() {
  return {
      {"file",
       {{"type", "string"},
        {"description",
         "A local model file or an http(s) URL of one (.glb, or a " + converted_formats_text() +
             " file): acts on the view this server keeps for the `snapshot` "
         "tool's pictures of that file, so `snapshot` with the same `file` shows the result"}}},
      {"port",
       {{"type", "integer"},
        {"minimum", 1},
        {"maximum", 65535},
        {"description",
         "Instead of `file`: the port of a running preview (the `preview` tool's, or `qorin-vistel view`); "
         "every open page follows, and `snapshot` with the same `port` shows the result"}}},
  };
}

ViewTarget read_target(const json& arguments) {
  ViewTarget target{optional_string(arguments, "file"), optional_int(arguments, "port", 1, 65535)};
  // Equal means both or neither were given.
  if (target.file.has_value() == target.port.has_value()) throw ArgumentError{"give either `file` or `port`"};
  if (target.file && target.file->empty()) throw ArgumentError{"`file` is empty"};
  return target;
}

// Without a port the file is dereferenced unchecked, which read_target's rule makes valid.
std::string target_text(const ViewTarget& target) {
  if (target.port) return "the preview on :" + std::to_string(*target.port);
  return *target.file + "; `snapshot` with this `file` shows it";
}

Result<json> target_parts(const std::string& tool, const ViewTarget& target) {
  json body;
  if (target.port) {
    Result<PreviewReply> reply = ask_preview(tool, static_cast<std::uint16_t>(*target.port), "GET", "/api/parts");
    if (!reply) return Error{reply.error()};
    body = std::move(reply.value().body);
  } else {
    Result<SharedContext*> shared = model_preview(*target.file);
    if (!shared) return Error{shared.error()};
    const PreviewContext context = current_context(*shared.value());
    // Parsed back from text so that both branches leave the same JSON for the check below.
    body = json::parse(parts_json(*shared.value()->parts.get(context.file_path, context.apply_zup)));
  }
  // Either source can report a failure inside its body; it becomes an Error here so that callers
  // do not take it for a part list. An error that is not a string is shown as its JSON text.
  if (const auto error = body.find("error"); error != body.end()) {
    return Error{"the parts of this model cannot be read: " + (error->is_string() ? error->get<std::string>() : error->dump())};
  }
  return body;
}

Result<json> target_change(const std::string& tool, const ViewTarget& target, const std::string& body) {
  if (target.port) {
    Result<PreviewReply> reply = ask_preview(tool, static_cast<std::uint16_t>(*target.port), "POST", "/api/view", body);
    if (!reply) return Error{reply.error()};
    return std::move(reply.value().body);
  }
  Result<SharedContext*> shared = model_preview(*target.file);
  if (!shared) return Error{shared.error()};
  // Takes the same body that the port branch posts, so callers build it one way for both targets.
  return change_view(*shared.value(), body);
}

}  // namespace qv::mcp
