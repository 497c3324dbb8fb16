#include "info.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "info/glb_facts.h"
#include "info/report.h"
#include "info/svg_facts.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "printers.h"
#include "view/source.h"

namespace qv {
namespace {

Result<std::string> read_source(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Error{"read " + path + ": " + os_error_text(errno)};
  if (S_ISDIR(status.st_mode)) return Error{path + " is a directory, not a .glb or .svg file"};
  Result<std::string> bytes = read_file(path);
  if (!bytes) return Error{"read " + path + ": " + bytes.error()};
  return bytes;
}

// The report as text, or the message that follows "info failed: ".
Result<std::string> report(const InfoArgs& args) {
  if (args.source.rfind("http://", 0) == 0 || args.source.rfind("https://", 0) == 0) {
    return Error{"info reads local files only; download " + args.source + " first"};
  }
  Result<std::string> bytes = read_source(args.source);
  if (!bytes) return Error{bytes.error()};
  // The same rule as the preview's: the extension says SVG, anything else is a model.
  if (kind_of(args.source) == SourceKind::Svg) {
    Result<SvgFacts> facts = read_svg_facts(bytes.value());
    if (!facts) return Error{args.source + ": " + facts.error()};
    return args.json ? svg_json(args.source, facts.value()) : svg_text(args.source, facts.value());
  }
  Result<GlbFacts> facts = read_glb_facts(bytes.value());
  if (!facts) return Error{args.source + ": " + facts.error()};
  return args.json ? glb_json(args.source, facts.value()) : glb_text(args.source, facts.value());
}

}  // namespace

void run_info(const InfoArgs& args) {
  Result<std::string> out = report(args);
  if (!out) {
    print_error("info failed: " + out.error());
    std::exit(1);
  }
  std::cout << out.value() << std::flush;
}

}  // namespace qv
