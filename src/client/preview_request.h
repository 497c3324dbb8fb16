// One request to a running preview a part command (or an MCP tool) talks
// to: the reply as JSON, or the line that says why there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace qv {

struct PreviewReply {
  std::uint16_t port = 0;
  std::string text;     // the body as sent
  nlohmann::json body;  // and as JSON
};

// `command` names the command in messages ("hide failed: ..."). A reply
// whose "ok" is false is the preview's refusal, whose text is the error as
// it stands; a drawing's preview, which has no parts, is told apart from a
// failure.
Result<PreviewReply> ask_preview(const std::string& command, std::uint16_t port, const std::string& method,
                                 const std::string& path, const std::string& body = "");

}  // namespace qv
