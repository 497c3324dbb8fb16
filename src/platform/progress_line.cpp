/*
 * Draws a download's progress over itself on standard error. update() limits the rate and formats
 * the bytes, show() writes, and the destructor ends the line only if show() has written one.
 */
#include "platform/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace qv {
namespace {

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  // Decimal megabytes: 12345678 bytes give "12.3 MB".
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

std::string progress_text(std::uint64_t received, std::uint64_t total) {
  return total > 0 ? megabytes(received) + " of " + megabytes(total) : megabytes(received);
}

ProgressLine::ProgressLine(std::string label) : label_(std::move(label)) {}

ProgressLine::~ProgressLine() {
  if (shown_) std::fputs("\n", stderr);
}

void ProgressLine::update(std::uint64_t received, std::uint64_t total) {
  if (isatty(STDERR_FILENO) != 1) return;
  const auto now = std::chrono::steady_clock::now();
  const bool finished = total > 0 && received == total;
  // The first update and the finishing one pass at any time, so the full size is not left undrawn
  // by the 100 ms limit.
  if (shown_ && !finished && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  show(progress_text(received, total));
}

void ProgressLine::show(const std::string& text) {
  if (isatty(STDERR_FILENO) != 1) return;
  shown_ = true;
  // Back to the start of the line, and clear what a longer text left.
  const std::string line = "\r" + label_ + ": " + text + "\x1b[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace qv
