/*
 * Switches one item of a running preview on or off. The state word is parsed before a port is
 * looked for, so a mistyped one costs no scan; then the port is found, the request posted and the
 * reply shown dimmed. Each failure exits with status 2.
 */
#include "app/toggle_command.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/printers.h"
#include "client/discover.h"
#include "client/toggle.h"
#include "platform/text.h"

namespace qv {
namespace {

constexpr int TOGGLE_FAILED = 2;

}  // namespace

void run_toggle(const ToggleArgs& args) {
  const std::optional<bool> wanted = parse_on(args.on);
  if (!wanted) {
    print_error(unknown_state_message(args.on));
    std::exit(TOGGLE_FAILED);
  }
  const bool on = *wanted;
  std::vector<std::string> skipped;
  const Result<std::uint16_t> port = preview_port(args.port, args.file, &skipped);
  // Printed before the port is tested, so passed-over ports are explained even when none was
  // found.
  for (const std::string& why : skipped) print_hint(skipped_hint(why));
  if (!port) {
    print_error(port.error());
    print_hint(preview_port_hint(args.file));
    std::exit(TOGGLE_FAILED);
  }
  const Result<ToggleReply> reply = post_toggle(port.value(), args.name, on);
  if (!reply) {
    print_error("toggle failed: " + reply.error());
    std::exit(TOGGLE_FAILED);
  }
  print_ok("toggled " + escape_controls(args.name) + "=" + (on ? "on" : "off") + " via :" + std::to_string(port.value()) +
           "  " + std::string(styled(DIM)) + reply.value().body + std::string(styled(RESET)));
}

}  // namespace qv
