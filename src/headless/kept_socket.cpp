/*
 * Wraps Unix stream sockets for both ends of the exchange and turns failures into Result errors.
 * Reads go through a buffer the caller owns, `rest`: read_line and read_bytes take from its front
 * and call read_more when it holds too little. One read may bring a line and the bytes after it
 * together, so the same `rest` has to be passed for the whole life of a connection. Descriptors
 * returned here are the caller's to close.
 */
#include "headless/kept_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os_error.h"

namespace qv {
namespace {

constexpr std::chrono::milliseconds LOOK_EVERY{500};

// The length check leaves room for the terminating zero, which the zeroed structure already
// supplies after the copied path.
Result<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() > max_socket_path()) {
    return Error{"socket path " + path + " is longer than " + std::to_string(max_socket_path()) + " bytes"};
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

Result<int> new_socket() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error{"socket: " + os_error_text(errno)};
  return fd;
}

// What is left of the wait, for poll; 0 once it is over.
int remaining_ms(SocketClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SocketClock::now());
  // One wait is at most LOOK_EVERY: with 1700 ms left it is 500, with 300 left it is 300. Less
  // than a whole millisecond counts as over.
  return left.count() > 0 ? static_cast<int>(std::min(left, LOOK_EVERY).count()) : 0;
}

// More bytes into `rest`; false with the reason in `error`.
bool read_more(int fd, std::string& rest, SocketClock::time_point deadline, const std::function<bool()>& alive,
               std::string& error) {
  for (;;) {
    // Worked out afresh on each turn, so interrupted or empty waits do not extend the deadline.
    const int wait = remaining_ms(deadline);
    if (wait == 0) {
      error = "no answer in time";
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = "poll: " + os_error_text(errno);
      return false;
    }
    // Only this slice of the wait ran out, not the deadline. It is the moment to ask `alive`,
    // which may be an empty function.
    if (ready == 0) {
      if (alive && !alive()) {
        error = "the other end stopped answering";
        return false;
      }
      continue;
    }
    char buffer[65536];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "read: " + os_error_text(errno);
      return false;
    }
    // Zero bytes from a stream socket means the other end closed it; bytes read before stay in
    // `rest`.
    if (got == 0) {
      error = "the connection closed";
      return false;
    }
    rest.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
}

}  // namespace

// One byte is kept for the terminating zero: on Linux sun_path has 108 bytes, so a path may have
// 107.
std::size_t max_socket_path() { return sizeof(sockaddr_un{}.sun_path) - 1; }

// Does not remove an existing name: bind then fails with the address in use, and a socket already
// there is left untouched.
Result<int> listen_unix(const std::string& path) {
  Result<sockaddr_un> addr = address_of(path);
  if (!addr) return Error{addr.error()};
  Result<int> fd = new_socket();
  if (!fd) return fd;
  if (::bind(fd.value(), reinterpret_cast<const sockaddr*>(&addr.value()), sizeof addr.value()) != 0 ||
      ::listen(fd.value(), 64) != 0) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd.value());
    return Error{"bind " + path + ": " + os_error_text(error)};
  }
  return fd;
}

Result<int> connect_unix(const std::string& path) {
  Result<sockaddr_un> addr = address_of(path);
  if (!addr) return Error{addr.error()};
  Result<int> fd = new_socket();
  if (!fd) return fd;
  int rc;
  while ((rc = ::connect(fd.value(), reinterpret_cast<const sockaddr*>(&addr.value()), sizeof addr.value())) != 0 &&
         errno == EINTR) {
  }
  if (rc != 0) {
    const int error = errno;
    ::close(fd.value());
    return Error{os_error_text(error)};
  }
  return fd;
}

Result<Peer> socket_peer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return Error{"SO_PEERCRED: " + os_error_text(errno)};
  return Peer{cred.pid, cred.uid};
}

// The kernel may take only part of the text, so each turn goes on from `sent`: if 65536 of 100000
// bytes went, the next send starts at byte 65536.
Status send_text(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{"send: " + os_error_text(errno)};
    sent += static_cast<std::size_t>(n);
  }
  return Done{};
}

// `rest` is searched before the socket is read, so a line already buffered is returned even after
// the deadline. With "ab\ncd" in `rest`, "ab" is returned and "cd" stays.
Result<std::string> read_line(int fd, std::string& rest, std::size_t limit, SocketClock::time_point deadline,
                              const std::function<bool()>& alive) {
  for (;;) {
    if (const std::size_t newline = rest.find('\n'); newline != std::string::npos) {
      std::string line = rest.substr(0, newline);
      rest.erase(0, newline + 1);
      return line;
    }
    if (rest.size() > limit) return Error{"a line longer than " + std::to_string(limit) + " bytes"};
    std::string error;
    if (!read_more(fd, rest, deadline, alive, error)) return Error{error};
  }
}

// Asks for more only while `rest` is short, so a count of 0 returns empty text without reading. If
// the connection ends early, the bytes so far stay in `rest` and an error is returned.
Result<std::string> read_bytes(int fd, std::string& rest, std::size_t count, SocketClock::time_point deadline) {
  while (rest.size() < count) {
    std::string error;
    if (!read_more(fd, rest, deadline, {}, error)) return Error{error};
  }
  std::string bytes = rest.substr(0, count);
  rest.erase(0, count);
  return bytes;
}

}  // namespace qv
