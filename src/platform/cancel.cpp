/*
 * Keeps one process-wide atomic flag that threads can set, clear and poll.
 */
#include "platform/cancel.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<bool> cancelled{false};

}  // namespace

void request_cancel() { cancelled = true; }
void clear_cancel() { cancelled = false; }
bool cancel_requested() { return cancelled; }

}  // namespace qv
