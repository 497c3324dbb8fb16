#include "platform/request_on_interrupt.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qv {
namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Everything the handler touches is prepared beforehand: it may only make
// async-signal-safe calls.
char request_bytes[512];
std::size_t request_length = 0;
sockaddr_in address{};

void send_request() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request_bytes, request_length, MSG_NOSIGNAL) == static_cast<ssize_t>(request_length)) {
    pollfd answer{fd, POLLIN, 0};
    ::poll(&answer, 1, 1000);
  }
  ::close(fd);
}

// SA_RESETHAND has put the default action back; the signal raised again is
// delivered once the handler returns and ends the process as it would have.
void on_signal(int signal_number) {
  const int saved = errno;
  send_request();
  errno = saved;
  ::raise(signal_number);
}

}  // namespace

void request_on_interrupt(std::uint16_t port, std::string_view method, std::string_view target) {
  const std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  if (request.size() > sizeof request_bytes) return;
  clear_request_on_interrupt();
  std::memcpy(request_bytes, request.data(), request.size());
  request_length = request.size();
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESETHAND;
  sigfillset(&action.sa_mask);
  for (const int s : SIGNALS) ::sigaction(s, &action, nullptr);
}

void clear_request_on_interrupt() {
  for (const int s : SIGNALS) ::signal(s, SIG_DFL);
}

}  // namespace qv
