/*
 * Keeps the first KEPT problems in the order they were added and only counts the later ones, while
 * has_error_ follows them all, kept or not.
 */
#include "info/problems.h"

namespace qv {

void ProblemList::add(Severity severity, std::string message) {
  has_error_ = has_error_ || severity == Severity::Error;
  if (kept_.size() < KEPT) {
    kept_.push_back({severity, std::move(message)});
    return;
  }
  ++left_out_;
  left_out_error_ = left_out_error_ || severity == Severity::Error;
}

std::vector<Problem> ProblemList::listed() const {
  std::vector<Problem> out = kept_;
  if (left_out_ > 0) {
    // One error among those left out makes this closing line an error. After 53 problems it speaks
    // of 3.
    out.push_back({left_out_error_ ? Severity::Error : Severity::Warning,
                   std::to_string(left_out_) + " more problems like these are not listed"});
  }
  return out;
}

}  // namespace qv
