#include "mcp/transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <mutex>

#include "platform/files.h"

namespace qv::mcp {
namespace {

std::mutex send_lock;
int protocol_fd = STDOUT_FILENO;
bool output_closed = false;

}  // namespace

void claim_standard_output() {
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return;  // keep writing to descriptor 1 itself
  protocol_fd = copy;
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

std::optional<std::string> read_message_line() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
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
