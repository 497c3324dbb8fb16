// Reading one JSON-RPC message a line from standard input, bounded: a line
// longer than MAX_LINE_BYTES is skipped through its end without being kept,
// and a line nested deeper than MAX_NESTING is refused before any parser
// sees it (a recursive copy or walk of a deeply nested value overflows the
// stack).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"  // nests_deeper_than

namespace qv::mcp {

// Far above any request an assistant sends (a tool call's arguments are a
// few paths and numbers); the SDKs' own messages are kilobytes.
constexpr std::size_t MAX_LINE_BYTES = 4 * 1024 * 1024;
// Deeper than any request of this server's tools, shallow enough for any stack.
constexpr int MAX_NESTING = 64;

struct MessageLine {
  std::string text;       // without its newline (and carriage return)
  bool too_long = false;  // text is empty: the line was skipped
};

// Splits a byte stream into lines, keeping at most MAX_LINE_BYTES of one.
class LineReader {
 public:
  explicit LineReader(std::size_t limit = MAX_LINE_BYTES) : limit_(limit) {}
  // Feeds bytes; returns the complete lines found in them, in order.
  template <class Emit>
  void feed(std::string_view bytes, Emit&& emit) {
    while (!bytes.empty()) {
      const std::size_t newline = bytes.find('\n');
      const std::string_view part = bytes.substr(0, newline);
      if (!skipping_) {
        if (pending_.size() + part.size() > limit_) {
          skipping_ = true;
          pending_.clear();
          pending_.shrink_to_fit();
        } else {
          pending_.append(part);
        }
      }
      if (newline == std::string_view::npos) return;
      bytes.remove_prefix(newline + 1);
      emit(finish());
    }
  }
  // What is left when the stream ends: a last line without its newline.
  std::optional<MessageLine> rest() {
    if (pending_.empty() && !skipping_) return std::nullopt;
    return finish();
  }

 private:
  MessageLine finish() {
    MessageLine line{std::move(pending_), skipping_};
    pending_.clear();
    skipping_ = false;
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    return line;
  }
  std::size_t limit_;
  std::string pending_;
  bool skipping_ = false;
};

}  // namespace qv::mcp
