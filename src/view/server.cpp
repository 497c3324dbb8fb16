/*
 * Opens TCP listeners reachable only from this machine. pick_free_port tries the preview range
 * through listen_on_loopback, then falls back to a port the system picks. A returned descriptor is
 * already listening and is the caller's to close; failure paths close it themselves.
 */
#include "view/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace qv {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

Result<BoundPort> pick_free_port() {
  for (std::uint16_t port = FIRST_PREVIEW_PORT; port <= LAST_PREVIEW_PORT; ++port) {
    // Any failure, not just a taken port, moves on to the next one, and its error text is dropped.
    if (Result<int> fd = listen_on_loopback(port)) return BoundPort{fd.value(), port};
  }
  Result<int> fd = listen_on_loopback(0);
  if (!fd) return Error{fd.error()};
  // Binding to port 0 let the system choose, so the real number is read back from the socket.
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd.value(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int errnum = errno;
    ::close(fd.value());
    return Error{os_error_text(errnum)};
  }
  return BoundPort{fd.value(), static_cast<std::uint16_t>(ntohs(addr.sin_port))};
}

Result<int> listen_on_loopback(std::uint16_t port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return Error{os_error_text(errno)};
  int yes = 1;
  // SO_REUSEADDR only: SO_REUSEPORT would let a second preview bind a port
  // this one holds. Accepted sockets inherit TCP_NODELAY, so small replies
  // never wait on delayed acknowledgements.
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  const sockaddr_in addr = loopback(port);
  if (::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(sock, SOMAXCONN) != 0) {
    // close may overwrite errno, so the bind or listen error is saved first.
    const int errnum = errno;
    ::close(sock);
    return Error{os_error_text(errnum)};
  }
  return sock;
}

}  // namespace qv
