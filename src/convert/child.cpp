#include "convert/child.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "convert/formats.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qv {
namespace {

constexpr std::uint64_t DEFAULT_SECONDS = 300;
constexpr std::uint64_t DEFAULT_MEMORY_MB = 4096;

std::uint64_t number_from_env(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  const std::string_view view = text;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
  return ec == std::errc() && end == view.data() + view.size() && value > 0 ? value : fallback;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// The address-space limit makes a runaway allocation fail inside the child;
// a sanitizer's shadow memory needs terabytes of it, so such builds go
// without. No core file either: a crash is reported, not kept.
void limit_self() {
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (ADDRESS_SANITIZER) return;
  const rlim_t bytes = static_cast<rlim_t>(conversion_memory_limit_mb()) * 1024 * 1024;
  rlimit memory{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &memory);
}

// The child's verdict and steps go on a copy of its standard output; the
// descriptors 1 and 2 then lead nowhere, so whatever a library prints
// cannot mix with them.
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

// Tests make the child misbehave as a broken library would.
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

Status convert_here(const ModelFormat& format, const char* source, const char* glb_out, ConversionFacts& facts,
                    int report) {
  try {
    misbehave_if_asked();
    return format.convert(source, glb_out, facts, [report](std::string_view step) { report_line(report, "step", step); });
  } catch (const std::bad_alloc&) {
    return Error{"ran out of memory (the limit is " + std::to_string(conversion_memory_limit_mb()) + " MB)"};
  } catch (const std::exception& failure) {
    return Error{failure.what()};
  }
}

std::string signal_text(int number) {
  const char* name = ::sigdescr_np(number);
  return name != nullptr ? std::string(name) : "signal " + std::to_string(number);
}

struct ChildReport {
  std::string pending;
  std::string error;
  std::optional<ConversionFacts> facts;
};

void read_report_line(std::string_view line, ChildReport& report, const ConversionStep& step) {
  const std::size_t space = line.find(' ');
  const std::string_view kind = line.substr(0, space);
  const std::string_view text = space == std::string_view::npos ? "" : line.substr(space + 1);
  if (kind == "step") {
    step(text);
  } else if (kind == "error") {
    report.error = text;
  } else if (kind == "facts") {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return;
    report.facts = ConversionFacts{json.value("format", ""), json.value("source_unit", ""),
                                   json.value("problems", std::vector<std::string>{})};
  }
}

}  // namespace

std::chrono::seconds conversion_time_limit() {
  return std::chrono::seconds(number_from_env("QORIN_VISTEL_CONVERT_SECONDS", DEFAULT_SECONDS));
}

std::uint64_t conversion_memory_limit_mb() {
  return number_from_env("QORIN_VISTEL_CONVERT_MEMORY_MB", DEFAULT_MEMORY_MB);
}

int run_conversion_child(const char* source, const char* glb_out) {
  const int report = take_report_channel();
  limit_self();
  const ModelFormat* format = find_format(source);
  if (format == nullptr || format->convert == nullptr) {
    report_line(report, "error", "no converter for this file");
    return 1;
  }
  ConversionFacts facts;
  const Status converted = convert_here(*format, source, glb_out, facts, report);
  const nlohmann::json json = {{"format", facts.format}, {"source_unit", facts.source_unit}, {"problems", facts.problems}};
  report_line(report, "facts", json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!converted) {
    report_line(report, "error", converted.error());
    return 1;
  }
  return 0;
}

Status convert_apart(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                     ConversionFacts& facts, const ConversionStep& step) {
  std::error_code failed;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", failed).string();
  if (failed) return Error{"read /proc/self/exe: " + failed.message()};
  ChildReport report;
  const auto limit = conversion_time_limit();
  const Result<ProcessOutcome> outcome = run_process(
      program, {std::string(CONVERT_COMMAND), source.string(), glb_out.string()},
      std::chrono::steady_clock::now() + limit, [&report, &step](std::string_view piece) {
        report.pending += piece;
        for (std::size_t end; (end = report.pending.find('\n')) != std::string::npos;) {
          read_report_line(std::string_view(report.pending).substr(0, end), report, step);
          report.pending.erase(0, end + 1);
        }
      });
  if (!outcome) return Error{"start the converter: " + outcome.error()};
  if (report.facts) facts = *report.facts;
  const ProcessOutcome& ended = outcome.value();
  if (ended.timed_out) {
    return Error{"the conversion took longer than " + std::to_string(limit.count()) +
                 " s and was stopped (QORIN_VISTEL_CONVERT_SECONDS sets the limit)"};
  }
  if (!ended.exited) return Error{"the converter crashed (" + signal_text(ended.signal) + ")"};
  if (ended.exit_code != 0) return Error{report.error.empty() ? "the converter failed" : report.error};
  return Done{};
}

}  // namespace qv
