// A stop asked of the call under way (an MCP client's notifications/cancelled):
// the waits a call can spend long in (a picture, the page's first load)
// look at it and give up at once.
#pragma once

#include <string>

namespace qv {

void request_cancel();
void clear_cancel();
bool cancel_requested();

// The reason a wait ended by request_cancel() gives.
inline const std::string CANCELLED = "cancelled by the client";

}  // namespace qv
