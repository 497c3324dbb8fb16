/*
 * Sends one view change to a running preview and reports the result with the port that answered.
 */
#include "app/part_view_command.h"

#include <cstdlib>
#include <string>

#include "app/preview_ask.h"
#include "app/printers.h"
#include "parts/view_request.h"

namespace qv {
namespace {

constexpr int FAILED = 2;

}  // namespace

void run_part_view(const PartViewArgs& args) {
  // Built before a preview is looked for, so unusable arguments end the run with nothing sent.
  const Result<std::string> body = view_request_body(args);
  if (!body) {
    print_error(body.error());
    std::exit(FAILED);
  }
  const PreviewReply reply = ask_preview_or_exit(args.command, args.port, args.file, "POST", "/api/view", body.value());
  print_ok(view_done_message(args, reply.body) + " (preview on :" + std::to_string(reply.port) + ")");
}

}  // namespace qv
