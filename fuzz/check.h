// What a fuzz target asserts: a broken promise prints what was expected and
// aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define QV_CHECK(cond, what)                                                      \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "broken promise at %s:%d: %s\n  (%s)\n", __FILE__,     \
                   __LINE__, std::string(what).c_str(), #cond);                    \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

namespace qv::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Seeds are readable text: a target that needs several inputs takes them as
// lines (the last part keeps any further line breaks when `parts` is given).
inline std::vector<std::string_view> split_lines(std::string_view text, std::size_t parts = 0) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (parts == 0 || out.size() + 1 < parts) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

// The program logs accepted toggles and reveal steps to standard error;
// silenced around the call so the fuzzer's own report stays readable.
struct QuietStderr {
  int saved = ::dup(2);
  QuietStderr() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 2);
    ::close(null);
  }
  ~QuietStderr() {
    ::dup2(saved, 2);
    ::close(saved);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

inline std::size_t count_of(std::string_view text, char c) {
  std::size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

}  // namespace qv::fuzz
