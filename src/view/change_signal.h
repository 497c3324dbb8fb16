// Wakes the requests that wait for something an open page follows to change:
// a new revision of the file, a picture wanted, a toggle. Pages that asked
// again every few hundred milliseconds instead kept their browser busy for
// as long as they were open, while nothing happened.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qv {

class ChangeSignal {
 public:
  using Clock = std::chrono::steady_clock;

  // How many changes there have been so far.
  std::uint64_t count();
  void notify();
  // Waits until the count is no longer `seen` or `deadline` has passed;
  // returns whether it changed.
  bool wait(std::uint64_t seen, Clock::time_point deadline);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t count_ = 0;
};

// Builds a reply with `build` and returns it once `is_news` says it tells the
// page something it has not seen, or once `hold` has passed without a change.
template <class Build, class IsNews>
auto hold_for_news(ChangeSignal& changes, std::chrono::milliseconds hold, Build build, IsNews is_news) {
  const ChangeSignal::Clock::time_point deadline = ChangeSignal::Clock::now() + hold;
  for (;;) {
    const std::uint64_t seen = changes.count();
    auto reply = build();
    if (is_news(reply) || !changes.wait(seen, deadline)) return reply;
  }
}

}  // namespace qv
