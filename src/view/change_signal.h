// Wakes the requests that wait for something an open page follows to change:
// a new revision of the file, a picture wanted or answered, a toggle. Pages
// that asked again every few hundred milliseconds instead kept their browser
// busy for as long as they were open, while nothing happened.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace qv {

class ChangeSignal {
 public:
  using Clock = std::chrono::steady_clock;

  // How many changes there have been so far.
  std::uint64_t count();
  // Counts a change, wakes the threads in wait() and calls every listener
  // on the notifying thread (the server's own wakes its held requests so).
  void notify();
  // Waits until the count is no longer `seen` or `deadline` has passed;
  // returns whether it changed.
  bool wait(std::uint64_t seen, Clock::time_point deadline);

  // A listener stays until forgotten by the number this returns; it must be
  // cheap and must not notify this signal again.
  std::uint64_t listen(std::function<void()> listener);
  void forget(std::uint64_t listener);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t count_ = 0;
  std::uint64_t next_listener_ = 1;
  std::map<std::uint64_t, std::function<void()>> listeners_;
};

}  // namespace qv
