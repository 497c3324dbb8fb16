// `snapshot`: a PNG of a running preview, rendered by an open page.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "view/snapshot_queue.h"

namespace qv {

// Queues `ask` with the preview on `port` and asks for it until a page has
// sent it (a minute at most): the PNG, or the line that says why not. A
// picture that is not collected is withdrawn. With `withdraw_on_interrupt`
// a signal meanwhile withdraws it too, then ends the process as it would
// have (for a command; a server with its own signal handling passes false).
// How the error of a preview that no page shows begins.
inline constexpr std::string_view NO_PAGE_ERROR = "no page is showing this preview";

// `waiting` is called while the picture is waited for (at least once a
// second), with how long it has waited and, from a preview of an older
// build that hands out ids, the picture's id to withdraw it by.
using PictureWait =
    std::function<void(std::optional<std::uint64_t> id, std::chrono::steady_clock::duration waited)>;
Result<std::string> preview_picture(std::uint16_t port, const SnapshotAsk& ask, bool withdraw_on_interrupt,
                                    const PictureWait& waiting = {});

// Lets the preview on `port` drop picture `id` (DELETE /api/snapshot/ID),
// whether it was had or not, so that the queue does not keep it.
void withdraw_picture(std::uint16_t port, std::uint64_t id);

}  // namespace qv
