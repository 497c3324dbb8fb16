#include "app/info_command.h"

#include <cstdlib>
#include <iostream>

#include "app/printers.h"
#include "report/info_report.h"

namespace qv {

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
