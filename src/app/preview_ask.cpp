/*
 * Finds the preview for a command, sends it one request and returns the reply; callers need no
 * failure path, since failures exit here.
 */
#include "app/preview_ask.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/printers.h"
#include "client/discover.h"
#include "client/toggle.h"

namespace qv {
namespace {

constexpr int FAILED = 2;

}  // namespace

PreviewReply ask_preview_or_exit(const std::string& command, std::uint16_t port,
                                 const std::optional<std::string>& file, const std::string& method,
                                 const std::string& path, const std::string& body) {
  std::vector<std::string> skipped;
  const Result<std::uint16_t> found = preview_port(port, file, &skipped);
  // Shown before the result is tested, so the hints also appear when no preview is found.
  for (const std::string& why : skipped) print_hint(skipped_hint(why));
  if (!found) {
    print_error(found.error());
    print_hint(preview_port_hint(file));
    std::exit(FAILED);
  }
  Result<PreviewReply> reply = ask_preview(command, found.value(), method, path, body);
  if (!reply) {
    print_error(reply.error());
    std::exit(FAILED);
  }
  // value() yields a reference, so without the move the reply would be copied.
  return std::move(reply.value());
}

}  // namespace qv
