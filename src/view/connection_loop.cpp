#include "view/connection_loop.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/os_error.h"

namespace qv {
namespace {

constexpr std::size_t READ_CHUNK = 16 * 1024;
// How often connections past their time are looked for.
constexpr std::chrono::milliseconds SWEEP_EVERY{250};
constexpr std::uint32_t WAIT_FOR_BYTES = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;

// What the route table answers for a request it does not route; a head this
// large is not read any further, so the connection ends with it.
constexpr std::string_view HEAD_TOO_LARGE =
    "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 9\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n\r\nnot found";

bool head_is_whole(std::string_view bytes) { return bytes.find("\r\n\r\n") != std::string_view::npos; }

// Whether the first line has come and cannot start a request ("GET /path
// HTTP/1.1"): such bytes (a TLS hello, garbage) are handed on at once for
// the request parser to refuse, rather than waited on as a head.
bool first_line_is_not_a_request(std::string_view bytes) {
  const std::size_t end = bytes.find('\n');
  if (end == std::string_view::npos) return false;
  std::string_view line = bytes.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  const bool plausible = first != std::string_view::npos && first > 0 && last > first + 1 &&
                         line.substr(last + 1).starts_with("HTTP/");
  return !plausible;
}

// A thousand idle connections need more descriptors than the usual soft
// limit of 1,024; the hard limit is the system's to set.
void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Errors of accept() that concern one connection, not the listener.
bool listener_still_usable(int errnum) {
  return errnum != EBADF && errnum != EINVAL && errnum != ENOTSOCK && errnum != EOPNOTSUPP;
}

class Loop {
 public:
  Loop(int listen_fd, const ConnectionLimits& limits, const ServeRequest& serve)
      : listen_fd_(listen_fd), limits_(limits), serve_(serve) {}

  Status run() {
    // Accepting goes on until no connection is left waiting.
    ::fcntl(listen_fd_, F_SETFL, ::fcntl(listen_fd_, F_GETFL) | O_NONBLOCK);
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) return Error{"epoll: " + os_error_text(errno)};
    epoll_event listener{};
    listener.events = EPOLLIN;
    listener.data.ptr = nullptr;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &listener) != 0) {
      const int errnum = errno;
      ::close(epoll_fd_);
      return Error{"epoll: " + os_error_text(errnum)};
    }
    for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
    wait_for_events();
    stop();
    return Done{};
  }

 private:
  void wait_for_events() {
    std::vector<epoll_event> events(256);
    SteadyClock::time_point last_sweep = SteadyClock::now();
    for (;;) {
      const int n = ::epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(SWEEP_EVERY.count()));
      if (n < 0 && errno != EINTR) return;
      bool listener_ready = false;
      for (int i = 0; i < n; ++i) {
        if (events[i].data.ptr == nullptr) listener_ready = true;
        else take_bytes(*static_cast<Connection*>(events[i].data.ptr));
      }
      // Accepting may close an idle connection, so it comes after the
      // events, which may name that connection.
      if (listener_ready && !accept_all()) return;
      if (SteadyClock::now() - last_sweep >= SWEEP_EVERY) {
        last_sweep = SteadyClock::now();
        sweep(last_sweep);
      }
    }
  }

  // False once the listener is gone.
  bool accept_all() {
    for (;;) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        add(fd);
        continue;
      }
      const int errnum = errno;
      if (errnum == EINTR) continue;
      if (errnum == EMFILE || errnum == ENFILE) {
        if (close_longest_idle()) continue;
        pause_accepting();
        return true;
      }
      if (errnum == EAGAIN || errnum == EWOULDBLOCK) return true;
      if (!listener_still_usable(errnum)) return false;
    }
  }

  void add(int fd) {
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    conn->idle_since = SteadyClock::now();
    Connection& added = *conn;
    {
      std::lock_guard guard(lock_);
      connections_.emplace(fd, std::move(conn));
    }
    epoll_event ev{};
    ev.events = WAIT_FOR_BYTES;
    ev.data.ptr = &added;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) close(added);
  }

  // With no descriptor left and no idle connection to give up, new
  // connections wait in the backlog until the next sweep.
  void pause_accepting() {
    std::lock_guard guard(lock_);
    epoll_event ev{};
    ev.data.ptr = nullptr;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &ev);
    accepting_paused_ = true;
  }

  // Called with lock_ held.
  void resume_accepting() {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &ev);
    accepting_paused_ = false;
  }

  // Reads what a waiting connection sent, up to the end of a request head,
  // and hands the connection to a worker once the head is whole.
  void take_bytes(Connection& conn) {
    if (conn.closing) return drop_bytes(conn);
    const bool was_waiting_idle = conn.unread().empty();
    bool closed_by_peer = false;
    char chunk[READ_CHUNK];
    while (!head_is_whole(conn.unread()) && !first_line_is_not_a_request(conn.unread()) &&
           conn.unread().size() <= limits_.max_head) {
      const ssize_t n = ::recv(conn.fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        conn.in.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      closed_by_peer = true;
      break;
    }
    if (was_waiting_idle && !conn.unread().empty()) {
      conn.read_deadline = SteadyClock::now() + limits_.request;
    }
    if (head_is_whole(conn.unread()) || first_line_is_not_a_request(conn.unread())) {
      return hand_to_worker(conn);
    }
    if (conn.unread().size() > limits_.max_head) {
      ::send(conn.fd, HEAD_TOO_LARGE.data(), HEAD_TOO_LARGE.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(conn.fd, SHUT_WR);
      conn.closing = true;
      conn.in.clear();
      conn.in_pos = 0;
      return drop_bytes(conn);
    }
    if (closed_by_peer) return close(conn);
    rearm(conn);
  }

  // A fast sender gets a share of the loop's time, not all of it.
  void drop_bytes(Connection& conn) {
    char chunk[READ_CHUNK];
    for (int turn = 0; turn < 64; ++turn) {
      const ssize_t n = ::recv(conn.fd, chunk, sizeof chunk, 0);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return close(conn);
    }
    rearm(conn);
  }

  void rearm(Connection& conn) {
    epoll_event ev{};
    ev.events = WAIT_FOR_BYTES;
    ev.data.ptr = &conn;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, conn.fd, &ev);
  }

  void hand_to_worker(Connection& conn) {
    {
      std::lock_guard guard(lock_);
      conn.with_worker = true;
      ready_.push_back(&conn);
    }
    work_ready_.notify_one();
  }

  void work() {
    for (;;) {
      Connection* conn = nullptr;
      {
        std::unique_lock guard(lock_);
        work_ready_.wait(guard, [this] { return stopping_ || !ready_.empty(); });
        if (ready_.empty()) return;
        conn = ready_.front();
        ready_.pop_front();
      }
      serve_requests(*conn);
    }
  }

  // Serves the request whose head has come and any sent whole behind it,
  // then parks the connection until it sends again.
  void serve_requests(Connection& conn) {
    for (;;) {
      if (!serve_(conn)) return close(conn);
      conn.drop_taken();
      if (!head_is_whole(conn.unread())) break;
      conn.read_deadline = SteadyClock::now() + limits_.request;
    }
    // A large request leaves a large buffer; a thousand idle connections
    // should not keep one each.
    if (conn.in.empty()) conn.in.shrink_to_fit();
    std::lock_guard guard(lock_);
    const SteadyClock::time_point now = SteadyClock::now();
    conn.idle_since = now;
    if (!conn.unread().empty()) conn.read_deadline = now + limits_.request;
    conn.with_worker = false;
    // Under the lock: once with_worker is false, a sweep may close the
    // connection, and its descriptor number may be taken by a new one.
    rearm(conn);
  }

  void close(Connection& conn) {
    std::lock_guard guard(lock_);
    erase(conn);
  }

  // Called with lock_ held.
  void erase(Connection& conn) {
    const int fd = conn.fd;
    ::close(fd);
    connections_.erase(fd);
    if (accepting_paused_) resume_accepting();
  }

  // Closes connections that stayed silent too long, or whose request did
  // not arrive whole in time.
  void sweep(SteadyClock::time_point now) {
    std::lock_guard guard(lock_);
    std::vector<Connection*> expired;
    for (auto& [fd, conn] : connections_) {
      if (conn->with_worker) continue;
      const bool mid_request = conn->closing || !conn->unread().empty();
      const bool expired_now =
          mid_request ? now >= conn->read_deadline : now - conn->idle_since >= limits_.idle;
      if (expired_now) expired.push_back(conn.get());
    }
    for (Connection* conn : expired) erase(*conn);
    if (accepting_paused_) resume_accepting();
  }

  bool close_longest_idle() {
    std::lock_guard guard(lock_);
    Connection* longest = nullptr;
    for (auto& [fd, conn] : connections_) {
      if (conn->with_worker || !conn->unread().empty()) continue;
      if (longest == nullptr || conn->idle_since < longest->idle_since) longest = conn.get();
    }
    if (longest == nullptr) return false;
    erase(*longest);
    return true;
  }

  // Requests under way are answered; every connection is closed after.
  void stop() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    for (auto& [fd, conn] : connections_) ::close(fd);
    connections_.clear();
    ::close(epoll_fd_);
  }

  const int listen_fd_;
  const ConnectionLimits limits_;
  const ServeRequest& serve_;
  int epoll_fd_ = -1;

  std::mutex lock_;
  bool accepting_paused_ = false;
  std::condition_variable work_ready_;
  std::deque<Connection*> ready_;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

Status run_connection_loop(int listen_fd, const ConnectionLimits& limits, const ServeRequest& serve) {
  raise_open_file_limit();
  Loop loop(listen_fd, limits, serve);
  return loop.run();
}

}  // namespace qv
