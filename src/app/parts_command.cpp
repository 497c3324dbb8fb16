/*
 * Fetches the parts from a running preview and prints them as text or as the raw JSON reply.
 */
#include "app/parts_command.h"

#include <cstdlib>
#include <iostream>

#include "parts/parts_text.h"
#include "app/preview_ask.h"
#include "app/printers.h"

namespace qv {

void run_parts(const PartsArgs& args) {
  const PreviewReply reply = ask_preview_or_exit("parts", args.port, args.file, "GET", "/api/parts");
  // Printed ahead of the error test, so a script can read the reply's error even though the status
  // is then 2.
  if (args.json) std::cout << reply.text << "\n" << std::flush;
  const auto error = reply.body.find("error");
  if (error != reply.body.end()) {
    print_error("the parts of this model cannot be read: " + (error->is_string() ? error->get<std::string>() : error->dump()));
    std::exit(2);
  }
  if (args.json) return;
  const nlohmann::json parts = reply.body.value("parts", nlohmann::json::array());
  if (parts.empty()) print_hint("the scene the model opens has no nodes");
  std::cout << parts_text(parts, args.millimetres ? SizeUnit::Millimetres : SizeUnit::Metres) << std::flush;
}

}  // namespace qv
