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

struct Report {
  std::string text;
  std::string error;  // not empty: the model has a fault the page cannot open
};

Result<Report> svg_report(const InfoArgs& args) {
  Result<std::string> bytes = read_regular_file(args.source);
  if (!bytes) return Error{bytes.error()};
  Result<SvgFacts> facts = read_svg_facts(bytes.value());
  if (!facts) return Error{args.source + ": " + facts.error()};
  return Report{args.json ? svg_json(args.source, facts.value()) : svg_text(args.source, facts.value()), ""};
}

Result<Report> glb_report(const InfoArgs& args) {
  Result<GlbFile> file = read_glb_file(args.source);
  if (!file) return Error{file.error()};
  Result<GlbFacts> read = read_glb_facts(file.value().bytes);
  if (!read) return Error{args.source + ": " + read.error()};
  GlbFacts& facts = read.value();
  facts.file_bytes = file.value().file_bytes;
  Report out{args.json ? glb_json(args.source, facts) : glb_text(args.source, facts), ""};
  for (const Problem& problem : facts.problems) {
    if (problem.severity == Severity::Error && out.error.empty()) out.error = args.source + ": " + problem.message;
  }
  return out;
}

// The report, or the message that follows "info failed: ".
Result<Report> report(const InfoArgs& args) {
  if (args.source.rfind("http://", 0) == 0 || args.source.rfind("https://", 0) == 0) {
    return Error{"info reads local files only; download " + args.source + " first"};
  }
  // The same rule as the preview's: the extension says SVG, anything else is a model.
  return kind_of(args.source) == SourceKind::Svg ? svg_report(args) : glb_report(args);
}

}  // namespace

void run_info(const InfoArgs& args) {
  Result<Report> out = report(args);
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
