/*
 * Runs the converter program as a child and turns its output and its end into one Status.
 * `convert_apart` finds the program, starts it with a deadline and a memory limit, and hands each
 * piece of output to `read_report`, which cuts it into lines. Steps go straight on to the caller,
 * while facts and the error text wait in a `ChildReport` until the child has ended.
 */
#include "convert/child.h"

#include <string.h>

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/process.h"

namespace qv {
namespace {

constexpr std::uint64_t DEFAULT_SECONDS = 300;
constexpr std::uint64_t DEFAULT_MEMORY_MB = 4096;
constexpr std::string_view CONVERTER_NAME = "qorin-vistel-convert";

std::uint64_t number_from_env(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  const std::string_view view = text;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
  // The whole text must be a positive number that fits: "600" is taken, while "600s", "-5", "0",
  // an empty text or an overflow gives the fallback. So the variable can change a limit but not
  // switch it off.
  return ec == std::errc() && end == view.data() + view.size() && value > 0 ? value : fallback;
}

std::string signal_text(int number) {
  const char* name = ::sigdescr_np(number);
  // sigdescr_np gives null for a number it has no description for, hence the plain number instead.
  return name != nullptr ? std::string(name) : "signal " + std::to_string(number);
}

// The report lines the converter program writes: "step meshing",
// "facts {json}", "error cause".
struct ChildReport {
  // The start of a line whose end has not arrived yet.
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
    // With exceptions off, text that does not parse gives a discarded value, which is no object,
    // so `facts` stays unset.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return;
    report.facts = ConversionFacts{json.value("format", ""), json.value("source_unit", ""),
                                   json.value("problems", std::vector<std::string>{})};
  }
}

void read_report(std::string_view piece, ChildReport& report, const ConversionStep& step) {
  report.pending += piece;
  for (std::size_t end; (end = report.pending.find('\n')) != std::string::npos;) {
    // Pieces may break anywhere: "step mesh" waits in `pending`, and "ing\n" completes it to "step
    // meshing". The line is a view into `pending`, so it must be handled before the erase below. A
    // last line without a newline is never handled.
    read_report_line(std::string_view(report.pending).substr(0, end), report, step);
    report.pending.erase(0, end + 1);
  }
}

}  // namespace

std::chrono::seconds conversion_time_limit() {
  return std::chrono::seconds(number_from_env("QORIN_VISTEL_CONVERT_SECONDS", DEFAULT_SECONDS));
}

std::uint64_t conversion_memory_limit_mb() {
  return number_from_env("QORIN_VISTEL_CONVERT_MEMORY_MB", DEFAULT_MEMORY_MB);
}

Result<std::filesystem::path> converter_program() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return Error{"read /proc/self/exe: " + failed.message()};
  const std::filesystem::path beside = self.parent_path() / CONVERTER_NAME;
  // For a program at /usr/bin/x this is /usr/libexec/qorin-vistel/qorin-vistel-convert.
  const std::filesystem::path installed = self.parent_path().parent_path() / "libexec" / "qorin-vistel" / CONVERTER_NAME;
  for (const std::filesystem::path& candidate : {beside, installed}) {
    // Passing `failed` keeps an absent or unreadable candidate from throwing; the next one is
    // tried.
    if (std::filesystem::is_regular_file(candidate, failed)) return candidate;
  }
  return Error{"the converter program is missing (looked for " + beside.string() + " and " + installed.string() + ")"};
}

Status convert_apart(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                     ConversionFacts& facts, const ConversionStep& step) {
  Result<std::filesystem::path> program = converter_program();
  if (!program) return Error{program.error()};
  ChildReport report;
  const auto limit = conversion_time_limit();
  const Result<ProcessOutcome> outcome =
      run_process(program.value().string(),
                  {source.string(), glb_out.string(), std::to_string(conversion_memory_limit_mb())},
                  std::chrono::steady_clock::now() + limit,
                  [&report, &step](std::string_view piece) { read_report(piece, report, step); });
  if (!outcome) return Error{"start the converter: " + outcome.error()};
  // Copied before the verdict, so the caller has the facts of a failed conversion too; without a
  // facts line its own value stays.
  if (report.facts) facts = *report.facts;
  const ProcessOutcome& ended = outcome.value();
  // Asked before the crash check, so a child stopped for its time is not reported as crashed.
  if (ended.timed_out) {
    return Error{"the conversion took longer than " + std::to_string(limit.count()) +
                 " s and was stopped (QORIN_VISTEL_CONVERT_SECONDS sets the limit)"};
  }
  if (!ended.exited) return Error{"the converter crashed (" + signal_text(ended.signal) + ")"};
  // The exit code decides; the reported error only supplies the words.
  if (ended.exit_code != 0) return Error{report.error.empty() ? "the converter failed" : report.error};
  return Done{};
}

}  // namespace qv
