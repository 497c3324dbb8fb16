// `snapshot`: a PNG of a running preview, rendered by an open page.
#pragma once

#include <cstdint>
#include <string>

#include "cli.h"
#include "platform/result.h"
#include "view/snapshot_queue.h"

namespace qv {

// Queues `ask` with the preview on `port` and asks for it until a page has
// sent it (a minute at most): the PNG, or the line that says why not. A
// picture that is not collected is withdrawn. With `withdraw_on_interrupt`
// a signal meanwhile withdraws it too, then ends the process as it would
// have (for a command; a server with its own signal handling passes false).
Result<std::string> preview_picture(std::uint16_t port, const SnapshotAsk& ask, bool withdraw_on_interrupt);

void run_snapshot(const SnapshotArgs& args);

}  // namespace qv
