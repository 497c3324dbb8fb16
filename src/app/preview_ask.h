// The part commands' one request to a running preview, or the end of the
// command when there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/preview_request.h"

namespace qv {

// The port a part command talks to (as `toggle` finds it) and its reply;
// any failure is printed and ends the process with status 2.
PreviewReply ask_preview_or_exit(const std::string& command, std::uint16_t port,
                                 const std::optional<std::string>& file, const std::string& method,
                                 const std::string& path, const std::string& body = "");

}  // namespace qv
