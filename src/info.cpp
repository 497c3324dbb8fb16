#include "info.h"

#include <cstdlib>
#include <iostream>

#include "info/glb_facts.h"
#include "info/glb_file.h"
#include "info/local_file.h"
#include "info/report.h"
#include "info/svg_facts.h"
#include "printers.h"
#include "view/source.h"

namespace qv {
namespace {

Result<InfoReport> svg_report(const InfoArgs& args) {
  Result<std::string> bytes = read_regular_file(args.source);
  if (!bytes) return Error{bytes.error()};
  Result<SvgFacts> facts = read_svg_facts(bytes.value());
  if (!facts) return Error{args.source + ": " + facts.error()};
  return InfoReport{args.json ? svg_json(args.source, facts.value()) : svg_text(args.source, facts.value()), ""};
}

Result<InfoReport> glb_report(const InfoArgs& args) {
  Result<GlbFile> file = read_glb_file(args.source);
  if (!file) return Error{file.error()};
  Result<GlbFacts> read = read_glb_facts(file.value().bytes);
  if (!read) return Error{args.source + ": " + read.error()};
  GlbFacts& facts = read.value();
  facts.file_bytes = file.value().file_bytes;
  InfoReport out{args.json ? glb_json(args.source, facts, args.millimetres) : glb_text(args.source, facts, args.millimetres), ""};
  for (const Problem& problem : facts.problems) {
    if (problem.severity == Severity::Error && out.error.empty()) out.error = args.source + ": " + problem.message;
  }
  return out;
}

}  // namespace

Result<InfoReport> info_report(const std::string& source, bool json, bool millimetres) {
  if (source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0) {
    return Error{"info reads local files only; download " + source + " first"};
  }
  const InfoArgs args{source, json, millimetres};
  // The same rule as the preview's: the extension says SVG, anything else is a model.
  return kind_of(source) == SourceKind::Svg ? svg_report(args) : glb_report(args);
}

void run_info(const InfoArgs& args) {
  Result<InfoReport> out = info_report(args.source, args.json, args.millimetres);
  if (!out) {
    print_error("info failed: " + out.error());
    std::exit(1);
  }
  // A model the page cannot open is still described (its problems say
  // why), then the command fails like any other that cannot be done.
  std::cout << out.value().text << std::flush;
  if (!out.value().error.empty()) {
    print_error("info failed: " + out.value().error);
    std::exit(1);
  }
}

}  // namespace qv
