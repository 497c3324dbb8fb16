// A download's progress for a person watching: one line on standard error,
// rewritten in place, and only when standard error is a terminal (a script
// reading the output gets nothing extra).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qv {

class ProgressLine {
 public:
  explicit ProgressLine(std::string label);
  ~ProgressLine();  // ends the line, if one was shown
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Bytes so far and the announced total (0 while unknown); shown at most
  // ten times a second.
  void update(std::uint64_t received, std::uint64_t total);
  // A step's name in place of the bytes ("meshing"), shown at once.
  void show(const std::string& text);

 private:
  std::string label_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// "12.3 MB of 45.6 MB" or, with no total, "12.3 MB".
std::string progress_text(std::uint64_t received, std::uint64_t total);

}  // namespace qv
