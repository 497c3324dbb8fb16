// qorin-vistel-convert SOURCE GLB_OUT MEMORY_MB: the converter program that
// convert/child.h starts. It alone links the converting libraries. Its
// steps and verdict go, one line each, on the descriptor that was its
// standard output; whatever a library prints goes nowhere.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "convert/formats.h"
#include "platform/files.h"

// gcc and clang name AddressSanitizer differently.
#if defined(__SANITIZE_ADDRESS__)
#define QV_CONVERTER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_CONVERTER_UNDER_ASAN 1
#endif
#endif

namespace qv {
namespace {

#ifdef QV_CONVERTER_UNDER_ASAN
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// The address-space limit makes a runaway allocation fail in here; a
// sanitizer's shadow memory needs terabytes of it, so such builds go
// without. No core file either: a crash is reported, not kept.
void limit_self(std::uint64_t memory_mb) {
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (ADDRESS_SANITIZER || memory_mb == 0) return;
  const rlim_t bytes = static_cast<rlim_t>(memory_mb) * 1024 * 1024;
  rlimit memory{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &memory);
}

int take_report_channel() {
  const int report = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  return report;
}

void report_line(int fd, std::string_view kind, std::string_view text) {
  std::string line(kind);
  line += ' ';
  for (char c : text) line.push_back(c == '\n' ? ' ' : c);
  line += '\n';
  write_all(fd, line);
}

// Tests make the converter misbehave as a broken library would.
void misbehave_if_asked() {
  const char* how = std::getenv("QV_TEST_CONVERTER");
  if (how == nullptr) return;
  if (std::string_view(how) == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (std::string_view(how) == "crash") ::raise(SIGSEGV);
  if (std::string_view(how) == "leak") {
    for (;;) {
      char* block = new char[64 << 20];
      memset(block, 1, 64 << 20);
    }
  }
}

// "slow": every step lingers, as on a large part, so its progress can be
// watched. "stepwise:DIR": each step waits until DIR holds a file named
// after it, so a test moves on only once it has seen the step shown.
void linger_if_asked(std::string_view asked, std::string_view step) {
  if (asked == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  constexpr std::string_view STEPWISE = "stepwise:";
  if (!asked.starts_with(STEPWISE)) return;
  const std::filesystem::path go = std::filesystem::path(asked.substr(STEPWISE.size())) / step;
  for (int waited_ms = 0; waited_ms < 600'000 && !std::filesystem::exists(go); waited_ms += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Status convert_here(const ModelFormat& format, const char* source, const char* glb_out, ConversionFacts& facts,
                    int report, std::uint64_t memory_mb) {
  try {
    misbehave_if_asked();
    const char* how = std::getenv("QV_TEST_CONVERTER");
    const std::string_view asked = how == nullptr ? "" : how;
    return format.convert(source, glb_out, facts, [report, asked](std::string_view step) {
      report_line(report, "step", step);
      linger_if_asked(asked, step);
    });
  } catch (const std::bad_alloc&) {
    return Error{"ran out of memory (the limit is " + std::to_string(memory_mb) + " MB)"};
  } catch (const std::exception& failure) {
    return Error{failure.what()};
  }
}

int run(const char* source, const char* glb_out, std::string_view memory_text) {
  // A conversion nobody waits for any more ends with the program that
  // asked for it (the thread that started it waits until it ends).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int report = take_report_channel();
  std::uint64_t memory_mb = 0;
  std::from_chars(memory_text.data(), memory_text.data() + memory_text.size(), memory_mb);
  limit_self(memory_mb);
  const ModelFormat* format = find_format(source);
  if (format == nullptr || format->convert == nullptr) {
    report_line(report, "error", "no converter for this file in this build");
    return 1;
  }
  ConversionFacts facts;
  const Status converted = convert_here(*format, source, glb_out, facts, report, memory_mb);
  const nlohmann::json json = {{"format", facts.format}, {"source_unit", facts.source_unit}, {"problems", facts.problems}};
  report_line(report, "facts", json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!converted) {
    report_line(report, "error", converted.error());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace qv

// The libraries keep what they allocate until the process ends, by design:
// under AddressSanitizer that is no leak worth failing a conversion for; and
// a crash stays a crash, as the parent reports it in any build.
#ifdef QV_CONVERTER_UNDER_ASAN
extern "C" const char* __asan_default_options() { return "detect_leaks=0:handle_segv=0"; }
#endif

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  return qv::run(argv[1], argv[2], argv[3]);
}
