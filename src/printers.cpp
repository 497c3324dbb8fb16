#include "printers.h"

#include <unistd.h>

#include <cstdio>

namespace qv {
namespace {

// All three printers colour by whether standard output is a terminal, even
// the two that write to standard error.
bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::string line(std::string_view coloured_prefix, std::string_view plain_prefix,
                 std::string_view message, bool colour) {
  std::string out;
  out.reserve(message.size() + 24);
  out += colour ? coloured_prefix : plain_prefix;
  out += ' ';
  out += message;
  out += '\n';
  return out;
}

// One fwrite per line, so lines from different threads never interleave.
void emit(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::string ok_line(std::string_view message, bool colour) {
  return line("\x1b[1m\x1b[32mOK:\x1b[0m", "OK:", message, colour);
}

std::string error_line(std::string_view message, bool colour) {
  return line("\x1b[1m\x1b[31mERROR:\x1b[0m", "ERROR:", message, colour);
}

std::string hint_line(std::string_view message, bool colour) {
  return line("\x1b[33mHint:\x1b[0m", "Hint:", message, colour);
}

void print_ok(std::string_view message) { emit(stdout, ok_line(message, stdout_is_terminal())); }

void print_error(std::string_view message) {
  emit(stderr, error_line(message, stdout_is_terminal()));
}

void print_hint(std::string_view message) {
  emit(stderr, hint_line(message, stdout_is_terminal()));
}

}  // namespace qv
