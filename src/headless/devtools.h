// The browser's DevTools protocol on the pipe it was started with
// (--remote-debugging-pipe): JSON messages, each ended by a NUL byte, a
// command answered by the message that carries its id. Only the browser's
// own target is spoken to (opening and closing tabs), so nothing else
// arrives on it but answers, which are read up to the one awaited.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace qv {

struct DevToolsChannel {
  int to_browser = -1;
  int from_browser = -1;
  std::uint64_t next_id = 1;
  std::string unread;  // bytes after the last whole message
};

// Sends `method` with `params` and waits up to `limit` for its answer: the
// answer's "result", or the browser's error message.
Result<nlohmann::json> devtools_call(DevToolsChannel& channel, const std::string& method,
                                     const nlohmann::json& params, std::chrono::milliseconds limit);

}  // namespace qv
