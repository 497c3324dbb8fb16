/*
 * Builds the `info` report for a local file by one of three routes: SVG, .glb, or a format
 * converted to .glb first. info_report() turns web addresses away and picks the route. The
 * converted route runs glb_report() on the conversion's result and adds what is known of the
 * source. A failure to read or convert returns an Error, while a fault found inside a readable
 * .glb travels in InfoReport::error beside the full report.
 */
#include "report/info_report.h"

#include <nlohmann/json.hpp>

#include "convert/convert_model.h"
#include "info/glb_facts.h"
#include "info/glb_file.h"
#include "info/local_file.h"
#include "info/report.h"
#include "info/svg_facts.h"
#include "view/source.h"

namespace qv {
namespace {

// What was asked of the report: the file, and how to write it.
struct InfoAsk {
  std::string source;
  bool json = false;
  // Handed to the .glb text and JSON writers; an SVG's report does not use it.
  bool millimetres = false;
};

Result<InfoReport> svg_report(const InfoAsk& args) {
  Result<std::string> bytes = read_regular_file(args.source);
  if (!bytes) return Error{bytes.error()};
  Result<SvgFacts> facts = read_svg_facts(bytes.value());
  // The facts reader is given only bytes, so the file's name is put in front of its message here.
  if (!facts) return Error{args.source + ": " + facts.error()};
  return InfoReport{args.json ? svg_json(args.source, facts.value()) : svg_text(args.source, facts.value()), ""};
}

Result<InfoReport> glb_report(const InfoAsk& args) {
  Result<GlbFile> file = read_glb_file(args.source);
  if (!file) return Error{file.error()};
  Result<GlbFacts> read = read_glb_facts(file.value().bytes);
  if (!read) return Error{args.source + ": " + read.error()};
  GlbFacts& facts = read.value();
  // The facts come from the bytes alone, so the file's size is carried over from the reader before
  // the report is written.
  facts.file_bytes = file.value().file_bytes;
  InfoReport out{args.json ? glb_json(args.source, facts, args.millimetres) : glb_text(args.source, facts, args.millimetres), ""};
  for (const Problem& problem : facts.problems) {
    // Only the first problem of Error severity becomes the report's error. Lesser ones do not set
    // it.
    if (problem.severity == Severity::Error && out.error.empty()) out.error = args.source + ": " + problem.message;
  }
  return out;
}

// A converted file's report leads with what the source was, then the facts
// of the .glb made of it, as the preview serves it.
std::string source_text(const std::string& source, const ConvertedModel& model) {
  const auto line = [](const std::string& label, const std::string& value) {
    std::string padded = label + ":";
    // Values start at column 22: "source:" is filled from 7 characters to 21. A label too long for
    // that still gets one space.
    padded.resize(std::max<std::size_t>(padded.size() + 1, 21), ' ');
    return padded + value + "\n";
  };
  std::string out = line("source", source) + line("source format", model.facts.format) +
                    line("source unit", model.facts.source_unit.empty() ? "(not given)" : model.facts.source_unit);
  for (const std::string& problem : model.facts.problems) out += line("conversion", problem);
  return out;
}

std::string source_json(const std::string& source, const ConvertedModel& model, const std::string& glb_json) {
  // The finished .glb report is parsed again so that "source" can be set as one more key of the
  // same object.
  nlohmann::json out = nlohmann::json::parse(glb_json);
  out["source"] = {{"file", source},
                   {"format", model.facts.format},
                   {"unit", model.facts.source_unit},
                   {"problems", model.facts.problems},
                   {"cached", model.from_cache}};
  // A file name need not be valid UTF-8, and dump() would throw on one by default. With `replace`
  // the bad bytes become U+FFFD.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Result<InfoReport> converted_report(const InfoAsk& args) {
  Result<ConvertedModel> model = convert_model_on_terminal(args.source);
  if (!model) return Error{model.error()};
  const ConvertedModel& converted = model.value();
  Result<InfoReport> report = glb_report(InfoAsk{converted.glb.string(), args.json});
  if (!report) return report;
  InfoReport& out = report.value();
  // Only the text is rebuilt, so an error found in the converted .glb stays in the report. JSON
  // gets the source as a key, text gets it as leading lines.
  out.text = args.json ? source_json(args.source, converted, out.text) : source_text(args.source, converted) + out.text;
  return out;
}

}  // namespace

Result<InfoReport> info_report(const std::string& source, bool json, bool millimetres) {
  // rfind from position 0 can match only at the start, so this is a prefix test.
  if (source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0) {
    return Error{"info reads local files only; download " + source + " first"};
  }
  const InfoAsk args{source, json, millimetres};
  // The same rule as the preview's: the extension says SVG or a format that
  // is converted; anything else is a model.
  if (needs_conversion(source)) return converted_report(args);
  return kind_of(source) == SourceKind::Svg ? svg_report(args) : glb_report(args);
}

}  // namespace qv
