#include "mcp/transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

#include "platform/files.h"

namespace qv::mcp {
namespace {

std::mutex send_lock;
int protocol_fd = STDOUT_FILENO;
bool output_closed = false;

}  // namespace

void claim_standard_output() {
  // The copy gets number 3 or higher, so it cannot take the place of a standard stream, and it
  // closes on exec, so child programs do not inherit the protocol channel.
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return;  // keep writing to descriptor 1 itself
  protocol_fd = copy;
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

std::optional<MessageLine> read_message_line() {
  // Read in blocks, never a whole line at once: a line with no end in
  // sight is skipped as it comes, so memory stays at one block and one
  // line of at most MAX_LINE_BYTES.
  static LineReader reader;
  static std::deque<MessageLine> ready;
  static bool ended = false;
  char block[64 * 1024];
  while (ready.empty() && !ended) {
    const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
      if (std::optional<MessageLine> last = reader.rest()) ready.push_back(std::move(*last));
      break;
    }
    reader.feed(std::string_view(block, static_cast<std::size_t>(got)),
                [&](MessageLine line) { ready.push_back(std::move(line)); });
  }
  if (ready.empty()) return std::nullopt;
  MessageLine line = std::move(ready.front());
  ready.pop_front();
  return line;
}

void send(const nlohmann::json& message) {
  // Invalid UTF-8 from a file name or a child's output is replaced, never thrown.
  const std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard guard(send_lock);
  if (!output_closed) write_all(protocol_fd, line);
}

void close_output() {
  std::lock_guard guard(send_lock);
  output_closed = true;
}

void send_result(const nlohmann::json& id, nlohmann::json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void send_error(const nlohmann::json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

}  // namespace qv::mcp
