// What is wrong in a model, as one list for the text and the JSON report.
// An error is what keeps the page from opening the model (`info` then ends
// with status 1 after its report); a warning is what it opens, but not as
// the file seems to intend (nothing to draw, positions that are not numbers).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

enum class Severity { Warning, Error };

struct Problem {
  Severity severity = Severity::Warning;
  std::string message;
};

// A file can repeat one fault a million times; the list keeps the first
// ones and counts the rest, which still decide the status.
class ProblemList {
 public:
  static constexpr std::size_t KEPT = 50;

  void add(Severity severity, std::string message);
  void error(std::string message) { add(Severity::Error, std::move(message)); }
  void warning(std::string message) { add(Severity::Warning, std::move(message)); }

  bool has_error() const { return has_error_; }
  // The kept problems, and a last line for those left out.
  std::vector<Problem> listed() const;

 private:
  std::vector<Problem> kept_;
  std::size_t left_out_ = 0;
  bool left_out_error_ = false;
  bool has_error_ = false;
};

}  // namespace qv
