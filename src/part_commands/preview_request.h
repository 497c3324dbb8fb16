// One request to the running preview a part command talks to, found as
// `toggle` finds it; every way it can fail ends the process with status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

struct PreviewReply {
  std::uint16_t port = 0;
  std::string text;     // the body as sent
  nlohmann::json body;  // and as JSON
};

// `command` names the command in messages. A reply whose "ok" is false is
// the preview's refusal, printed as it says; a drawing's preview, which has
// no parts, is told apart from a failure.
PreviewReply ask_preview(const std::string& command, std::uint16_t port, const std::optional<std::string>& file,
                         const std::string& method, const std::string& path, const std::string& body = "");

}  // namespace qv
