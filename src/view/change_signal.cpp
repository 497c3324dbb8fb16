/*
 * Keeps a change counter under a mutex, so a waiter that passes the count it last read cannot miss
 * a change made in between.
 */
#include "view/change_signal.h"

namespace qv {

std::uint64_t ChangeSignal::count() {
  std::lock_guard guard(lock_);
  return count_;
}

void ChangeSignal::notify() {
  {
    std::lock_guard guard(lock_);
    ++count_;
  }
  changed_.notify_all();
}

bool ChangeSignal::wait(std::uint64_t seen, Clock::time_point deadline) {
  std::unique_lock guard(lock_);
  return changed_.wait_until(guard, deadline, [&] { return count_ != seen; });
}

}  // namespace qv
