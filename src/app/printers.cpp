#include "app/printers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace qv {
namespace {

// All three printers colour by whether standard output is a terminal, even
// the two that write to standard error.
bool colour_prefixes() { return isatty(STDOUT_FILENO) == 1 && !no_color(); }

// Messages carry names from outside (files, URLs, a preview's reply): a
// control sequence in one must not reach the terminal. Only the status
// lines' own three colour sequences pass; line breaks stay for the texts
// that hold a child's output, names escape theirs where they are put in.
std::string inert(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  while (!message.empty()) {
    std::size_t next = message.size();
    for (const std::string_view own : {DIM, CYAN, RESET}) {
      if (message.starts_with(own)) {
        out += own;
        message.remove_prefix(own.size());
        next = 0;
        break;
      }
      next = std::min(next, message.find(own));
    }
    if (next == 0) continue;
    out += escape_controls_keeping_lines(message.substr(0, next));
    message.remove_prefix(next);
  }
  return out;
}

std::string line(std::string_view coloured_prefix, std::string_view plain_prefix,
                 std::string_view message, bool colour) {
  std::string out;
  out.reserve(message.size() + 24);
  out += colour ? coloured_prefix : plain_prefix;
  out += ' ';
  out += inert(message);
  out += '\n';
  return out;
}

// One fwrite per line, so lines from different threads never interleave.
void emit(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

bool no_color() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

std::string_view styled(std::string_view sequence) { return no_color() ? "" : sequence; }

std::string ok_line(std::string_view message, bool colour) {
  return line("\x1b[1m\x1b[32mOK:\x1b[0m", "OK:", message, colour);
}

std::string error_line(std::string_view message, bool colour) {
  return line("\x1b[1m\x1b[31mERROR:\x1b[0m", "ERROR:", message, colour);
}

std::string hint_line(std::string_view message, bool colour) {
  return line("\x1b[33mHint:\x1b[0m", "Hint:", message, colour);
}

void print_ok(std::string_view message) { emit(stdout, ok_line(message, colour_prefixes())); }

void print_error(std::string_view message) {
  emit(stderr, error_line(message, colour_prefixes()));
}

std::string warning_line(std::string_view message, bool colour) {
  return line("\x1b[1m\x1b[33mWARNING:\x1b[0m", "WARNING:", message, colour);
}

void print_warning(std::string_view message) { emit(stderr, warning_line(message, colour_prefixes())); }

void print_hint(std::string_view message) {
  emit(stderr, hint_line(message, colour_prefixes()));
}

}  // namespace qv
