/*
 * A call writes one NUL-ended JSON command, then takes whole messages off the pipe until one
 * carries the command's id or the time runs out. Bytes read beyond a message stay in the channel's
 * `unread`, where the next call looks before it polls. The id counter and that buffer carry over
 * between calls and nothing here locks them, so calls on one channel must take turns.
 */
#include "headless/devtools.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

Status write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{os_error_text(errno)};
    sent += static_cast<std::size_t>(n);
  }
  return Done{};
}

// The next whole message, read until `deadline`.
Result<std::string> next_message(DevToolsChannel& channel, Clock::time_point deadline) {
  for (;;) {
    // Searched before polling: one read can bring several messages, and poll would wait for bytes
    // that are already here.
    if (const std::size_t end = channel.unread.find('\0'); end != std::string::npos) {
      std::string message = channel.unread.substr(0, end);
      channel.unread.erase(0, end + 1);
      return message;
    }
    // Worked out anew each round, so interruptions and partial messages do not stretch the wait.
    // Less than a millisecond left truncates to 0 and counts as out of time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Error{"no answer in time"};
    pollfd ready{channel.from_browser, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return Error{os_error_text(errno)};
    if (polled == 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(channel.from_browser, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{os_error_text(errno)};
    if (n == 0) return Error{"the browser closed its end"};
    channel.unread.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Result<nlohmann::json> devtools_call(DevToolsChannel& channel, const std::string& method,
                                     const nlohmann::json& params, std::chrono::milliseconds limit) {
  const std::uint64_t id = channel.next_id++;
  const std::string what = "DevTools " + method + ": ";
  std::string bytes = nlohmann::json{{"id", id}, {"method", method}, {"params", params}}.dump();
  bytes.push_back('\0');
  if (Status sent = write_all(channel.to_browser, bytes); !sent) return Error{what + sent.error()};
  // The limit runs from here, so it covers the wait for the answer and not the write.
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    Result<std::string> message = next_message(channel, deadline);
    if (!message) return Error{what + message.error()};
    // Without exceptions, text that is not JSON parses to a discarded value, which the object test
    // below skips.
    const nlohmann::json answer = nlohmann::json::parse(message.value(), nullptr, false);
    if (!answer.is_object() || !answer.contains("id") || answer["id"] != id) continue;  // an event, or a late answer
    if (const auto error = answer.find("error"); error != answer.end()) {
      return Error{what + error->value("message", std::string("failed"))};
    }
    return answer.value("result", nlohmann::json::object());
  }
}

}  // namespace qv
