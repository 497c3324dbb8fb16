// The connections of the preview server: one thread waits on all of them
// (epoll) and hands a connection to a worker only once a whole request head
// has arrived, so idle and slow clients hold no worker while they wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

using SteadyClock = std::chrono::steady_clock;

// One client connection. While a worker serves it, only that worker
// touches it.
struct Connection {
  int fd = -1;
  // Bytes read from the socket that no request has taken yet (a request
  // head, the start of its body, a request sent behind it).
  std::string in;
  std::size_t in_pos = 0;
  // The request now arriving must be read whole by then.
  SteadyClock::time_point read_deadline;
  SteadyClock::time_point idle_since;
  bool with_worker = false;
  // Answered and shut for writing: what still comes is read and dropped
  // until the client closes or the deadline passes, so the answer is not
  // lost to a reset.
  bool closing = false;

  std::string_view unread() const { return std::string_view(in).substr(in_pos); }
  void drop_taken() {
    in.erase(0, in_pos);
    in_pos = 0;
  }
};

struct ConnectionLimits {
  // Waiting connections hold no worker; requests under way do, and a
  // page's two polls waiting for news and a reveal waiting for its tool each
  // hold one for seconds. Enough that many open pages leave room for more.
  std::size_t workers = 64;
  // A connection that sends nothing for this long is closed.
  std::chrono::milliseconds idle{std::chrono::seconds(60)};
  // A request must arrive whole, head and body, within this of its first byte.
  std::chrono::milliseconds request{std::chrono::seconds(10)};
  // A request head larger than this is answered 404 and the connection closed.
  // (The route table answers what it does not route with 404.)
  std::size_t max_head = 64 * 1024;
};

// Answers the request whose head is in conn.unread() (or refuses the line
// there that cannot start one), reading the rest of it from conn.fd; whether
// the connection may carry another request.
using ServeRequest = std::function<bool(Connection& conn)>;

// Accepts on `listen_fd` and serves every request on one of
// `limits.workers` threads until the listener is shut down or fails.
// Raises the limit of open files to what the system allows first, and when
// it is reached all the same, closes the connection idle the longest.
Status run_connection_loop(int listen_fd, const ConnectionLimits& limits, const ServeRequest& serve);

}  // namespace qv
