// The kept renderer's Unix socket: listening and connecting by path, the
// uid of the process at the other end, and the line-and-bytes exchange the
// two sides speak (a JSON line, then any PNG bytes its sizes announce).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/result.h"

namespace qv {

using SocketClock = std::chrono::steady_clock;

// A socket's path may hold at most this many bytes.
std::size_t max_socket_path();

// Bound and listening at `path` (nothing may be there yet).
Result<int> listen_unix(const std::string& path);
// Connected to the socket at `path`; the error is the system's text
// (ENOENT, ECONNREFUSED for a socket nobody listens on).
Result<int> connect_unix(const std::string& path);

struct Peer {
  pid_t pid = -1;
  uid_t uid = 0;
};
// Who is at the other end, as the kernel saw it connect (SO_PEERCRED).
Result<Peer> socket_peer(int fd);

// Everything, or an error; never raises SIGPIPE.
Status send_text(int fd, const std::string& text);

// Reads up to and without the next newline, at most `limit` bytes, before
// `deadline`; `alive` is asked about twice a second and, returning false,
// ends the wait. Bytes read past the line stay in `rest`.
Result<std::string> read_line(int fd, std::string& rest, std::size_t limit, SocketClock::time_point deadline,
                              const std::function<bool()>& alive = {});
// Exactly `count` bytes, the start of which may already be in `rest`.
Result<std::string> read_bytes(int fd, std::string& rest, std::size_t count, SocketClock::time_point deadline);

}  // namespace qv
