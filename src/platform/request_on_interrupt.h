// One last request to a local server when the process is interrupted
// (Ctrl-C, SIGTERM, SIGHUP, a broken pipe), so that what it asked of the
// server is not left waiting for a command that has gone.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// From now on, one of those signals sends `method target` to
// 127.0.0.1:port, waits up to a second for the answer, and then ends the
// process as the signal would have. A later call replaces the request.
void request_on_interrupt(std::uint16_t port, std::string_view method, std::string_view target);

// The signals end the process plainly again.
void clear_request_on_interrupt();

}  // namespace qv
