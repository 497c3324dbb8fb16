/*
 * Keeps a running count under one lock; a waiter passes the count it last saw, so a change made
 * before it starts waiting is not missed.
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
    // Under the lock, so a listener being forgotten is never called after.
    for (const auto& [id, listener] : listeners_) listener();
  }
  changed_.notify_all();
}

bool ChangeSignal::wait(std::uint64_t seen, Clock::time_point deadline) {
  std::unique_lock guard(lock_);
  // With `seen` 4 and the count already 5 this returns true without sleeping; a spurious wakeup
  // finds the count unchanged and waits on.
  return changed_.wait_until(guard, deadline, [&] { return count_ != seen; });
}

std::uint64_t ChangeSignal::listen(std::function<void()> listener) {
  std::lock_guard guard(lock_);
  const std::uint64_t id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

// Must not be called from a listener: notify() holds the non-recursive lock_ while listeners run.
void ChangeSignal::forget(std::uint64_t listener) {
  std::lock_guard guard(lock_);
  listeners_.erase(listener);
}

}  // namespace qv
