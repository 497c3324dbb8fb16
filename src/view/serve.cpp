// serve(): the preview's requests on libmicrohttpd, run on the calling
// thread. This is the only file that uses the library. One thread does
// everything: it waits on the library's connections, on the requests held
// for news and on a wake-up descriptor at once, and calls handle_request
// for one request at a time. A held request is suspended in the library
// (it holds no thread and is read no further) and resumed when something
// changes, its deadline or its next recheck comes, or its client goes away.
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/os_error.h"
#include "view/proxy.h"
#include "view/live_routes.h"
#include "view/routes.h"
#include "view/server.h"
#include "view/trust.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t FILE_BLOCK = 64 * 1024;

// Many previews, an editor's connections and the tests' idle clients may
// hold descriptors: the soft limit is raised as far as the system lets.
void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::uint16_t port_of(int listen_fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

std::optional<std::string> header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// One request, from its first line to its reply.
struct Exchange {
  enum class Stage { Head, Body, Held };
  Stage stage = Stage::Head;
  Request request;
  std::size_t allowance = 0;
  std::shared_ptr<HeldReply> held;
  bool client_gone = false;
};

struct Parked {
  MHD_Connection* connection;
  Exchange* exchange;
  int fd;
  Clock::time_point wake_at;  // its deadline, or its next recheck when sooner
};

class Server {
 public:
  Server(int listen_fd, SharedContext& shared, const ConnectionLimits& limits)
      : listen_fd_(listen_fd), shared_(shared), limits_(limits),
        names_(trusted_names(proxy_url_template(), port_of(listen_fd))) {}

  ~Server() {
    for (auto& [signal, id] : listening_) signal->forget(id);
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
  }

  Status start() {
    raise_open_file_limit();
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) return Error{"eventfd: " + os_error_text(errno)};
    // The library closes the socket it is given when it stops; the caller
    // keeps its own.
    const int own_fd = ::fcntl(listen_fd_, F_DUPFD_CLOEXEC, 0);
    if (own_fd < 0) return Error{"dup: " + os_error_text(errno)};
    daemon_ = MHD_start_daemon(
        MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &Server::on_request, this,
        MHD_OPTION_LISTEN_SOCKET, own_fd, MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned int>(limits_.idle.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits_.max_head, MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned int>(limits_.max_connections), MHD_OPTION_URI_LOG_CALLBACK, &Server::on_uri, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Server::on_completed, this, MHD_OPTION_NOTIFY_CONNECTION,
        &Server::on_connection, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
      ::close(own_fd);
      return Error{"start the server library: it refused its options"};
    }
    const auto wake = [this] { wake_from_any_thread(); };
    listening_.emplace_back(shared_.finished.get(), shared_.finished->listen(wake));
    if (shared_.live != nullptr) listening_.emplace_back(&shared_.live->changes, shared_.live->changes.listen(wake));
    return Done{};
  }

  // Until the listener is shut down.
  Status run() {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    if (info == nullptr) return Error{"the server library has no epoll descriptor"};
    const int library_fd = info->epoll_fd;
    std::vector<pollfd> fds;
    Status ended = Done{};
    for (;;) {
      fds.assign({{library_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {listen_fd_, 0, 0}});
      for (const Parked& parked : parked_) fds.push_back({parked.fd, POLLRDHUP, 0});
      if (::poll(fds.data(), fds.size(), poll_timeout_ms()) < 0 && errno != EINTR) {
        ended = Error{"poll: " + os_error_text(errno)};
        break;
      }
      if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
      bool woken = false;
      if (fds[1].revents & POLLIN) {
        eventfd_t count = 0;
        ::eventfd_read(wake_fd_, &count);
        woken = true;
      }
      resume_parked(fds, woken);
      MHD_run(daemon_);
    }
    // The library is stopped with no request suspended.
    drop_parked();
    return ended;
  }

 private:
  void wake_from_any_thread() { ::eventfd_write(wake_fd_, 1); }

  int poll_timeout_ms() const {
    Clock::time_point next = Clock::time_point::max();
    for (const Parked& parked : parked_) next = std::min(next, parked.wake_at);
    long long timeout = -1;
    MHD_UNSIGNED_LONG_LONG library_ms = 0;
    if (MHD_get_timeout(daemon_, &library_ms) == MHD_YES) timeout = static_cast<long long>(library_ms);
    if (next != Clock::time_point::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      const long long until_due = std::max<long long>(0, left);
      timeout = timeout < 0 ? until_due : std::min(timeout, until_due);
    }
    return static_cast<int>(std::min<long long>(timeout, 60'000));
  }

  // Every parked request is asked again after a change; one whose client
  // went away or whose deadline or recheck has come, in any case. The rest
  // park again.
  void resume_parked(const std::vector<pollfd>& fds, bool woken) {
    const Clock::time_point now = Clock::now();
    std::vector<Parked> still;
    for (std::size_t i = 0; i < parked_.size(); ++i) {
      Parked& parked = parked_[i];
      const short revents = fds[3 + i].revents;
      parked.exchange->client_gone = (revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
      if (woken || parked.exchange->client_gone || parked.wake_at <= now) {
        MHD_resume_connection(parked.connection);
      } else {
        still.push_back(parked);
      }
    }
    parked_ = std::move(still);
  }

  void drop_parked() {
    for (Parked& parked : parked_) {
      parked.exchange->client_gone = true;
      MHD_resume_connection(parked.connection);
    }
    parked_.clear();
    MHD_run(daemon_);
  }

  static void on_connection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
    const auto* self = static_cast<Server*>(cls);
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              static_cast<unsigned int>(self->limits_.first_head.count()));
  }

  // The raw request target, before the library decodes it: the routes
  // compare paths exactly as sent.
  static void* on_uri(void*, const char* uri, MHD_Connection*) {
    auto* exchange = new Exchange;
    exchange->request.target = uri;
    return exchange;
  }

  static void on_completed(void* cls, MHD_Connection* connection, void** req_cls, MHD_RequestTerminationCode) {
    auto* self = static_cast<Server*>(cls);
    auto* exchange = static_cast<Exchange*>(*req_cls);
    std::erase_if(self->parked_, [connection](const Parked& p) { return p.connection == connection; });
    if (exchange != nullptr && exchange->held && exchange->held->dropped) exchange->held->dropped();
    delete exchange;
    *req_cls = nullptr;
  }

  static MHD_Result on_request(void* cls, MHD_Connection* connection, const char*, const char* method,
                               const char*, const char* upload_data, size_t* upload_size, void** req_cls) {
    auto* exchange = static_cast<Exchange*>(*req_cls);
    if (exchange == nullptr) return MHD_NO;
    return static_cast<Server*>(cls)->step(connection, *exchange, method, upload_data, upload_size);
  }

  MHD_Result step(MHD_Connection* connection, Exchange& exchange, const char* method, const char* data,
                  size_t* size) {
    switch (exchange.stage) {
      case Exchange::Stage::Head:
        return on_head(connection, exchange, method);
      case Exchange::Stage::Body:
        if (*size > 0) {
          // Only a chunked body can pass its allowance here: its length was not said.
          if (exchange.request.body.size() + *size > exchange.allowance) return MHD_NO;
          exchange.request.body.append(data, *size);
          *size = 0;
          return MHD_YES;
        }
        return answer(connection, exchange, handle_request(exchange.request, shared_));
      case Exchange::Stage::Held: {
        if (exchange.client_gone) return MHD_NO;
        const bool due = Clock::now() >= exchange.held->deadline;
        std::optional<Response> reply = exchange.held->answer(due);
        if (!reply) return park(connection, exchange);
        return send_held(connection, exchange, std::move(*reply));
      }
    }
    return MHD_NO;
  }

  // Who asks and what it sends are weighed before any of the body is read.
  MHD_Result on_head(MHD_Connection* connection, Exchange& exchange, const char* method) {
    exchange.request.method = method;
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, static_cast<unsigned int>(limits_.idle.count()));
    const RequestHead head{method, header(connection, MHD_HTTP_HEADER_HOST), header(connection, MHD_HTTP_HEADER_ORIGIN),
                           header(connection, "Sec-Fetch-Site"), header(connection, "Sec-Fetch-Mode")};
    if (std::optional<std::string> refused = untrusted_reason(head, names_)) {
      return send(connection, text_response(403, *refused));
    }
    exchange.allowance = body_allowance(exchange.request, shared_);
    const std::optional<std::string> length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const bool chunked = header(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING).has_value();
    std::uint64_t announced = 0;
    if (length) std::from_chars(length->data(), length->data() + length->size(), announced);
    if ((announced > 0 || chunked) && exchange.allowance == 0) {
      return send(connection, text_response(413, "this request takes no body"));
    }
    if (announced > exchange.allowance) {
      return send(connection,
                  text_response(413, "the body is larger than the " + std::to_string(exchange.allowance) +
                                         " bytes this request takes"));
    }
    exchange.stage = Exchange::Stage::Body;
    return MHD_YES;
  }

  MHD_Result answer(MHD_Connection* connection, Exchange& exchange, Response&& reply) {
    if (!reply.held) return send(connection, std::move(reply));
    exchange.held = std::move(reply.held);
    exchange.stage = Exchange::Stage::Held;
    if (parked_.size() >= limits_.max_held) return send_held(connection, exchange, *exchange.held->answer(true));
    return park(connection, exchange);
  }

  // The reply of a held request: answered, it is no longer one to drop.
  static MHD_Result send_held(MHD_Connection* connection, Exchange& exchange, Response&& reply) {
    exchange.held->dropped = nullptr;
    return send(connection, std::move(reply));
  }

  MHD_Result park(MHD_Connection* connection, Exchange& exchange) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const HeldReply& held = *exchange.held;
    Clock::time_point wake_at = held.deadline;
    if (held.recheck.count() > 0) wake_at = std::min(wake_at, Clock::now() + held.recheck);
    parked_.push_back({connection, &exchange, info != nullptr ? info->connect_fd : -1, wake_at});
    MHD_suspend_connection(connection);
    return MHD_YES;
  }

  static MHD_Response* library_response(Response&& r) {
    if (r.from_asset) {
      return MHD_create_response_from_buffer(r.asset.size(), const_cast<char*>(r.asset.data()),
                                             MHD_RESPMEM_PERSISTENT);
    }
    if (r.file) {
      // Read as the client takes it; a client that goes away ends the reading.
      auto* file = new std::shared_ptr<const FileStream>(std::move(r.file));
      return MHD_create_response_from_callback(
          (*file)->length(), FILE_BLOCK,
          [](void* cls, uint64_t offset, char* into, size_t max) -> ssize_t {
            const auto& stream = *static_cast<std::shared_ptr<const FileStream>*>(cls);
            const ssize_t n = stream->read_at(offset, into, max);
            return n > 0 ? n : MHD_CONTENT_READER_END_WITH_ERROR;
          },
          file, [](void* cls) { delete static_cast<std::shared_ptr<const FileStream>*>(cls); });
    }
    // A body built for this request: handed over, not copied.
    auto* body = new std::string(std::move(r.body));
    return MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, body);
  }

  static MHD_Result send(MHD_Connection* connection, Response&& r) {
    const int status = r.status;
    const std::string content_type = r.content_type;
    const std::string cache_control = r.cache_control;
    MHD_Response* response = library_response(std::move(r));
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, content_type.c_str());
    if (!cache_control.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, cache_control.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned int>(status), response);
    MHD_destroy_response(response);
    return queued;
  }

  int listen_fd_;
  SharedContext& shared_;
  ConnectionLimits limits_;
  TrustedNames names_;
  MHD_Daemon* daemon_ = nullptr;
  int wake_fd_ = -1;
  std::vector<std::pair<ChangeSignal*, std::uint64_t>> listening_;
  // Touched on the server's thread only.
  std::vector<Parked> parked_;
};

}  // namespace

Status serve(int listen_fd, SharedContext& shared, const ConnectionLimits& limits) {
  Server server(listen_fd, shared, limits);
  if (Status started = server.start(); !started) return started;
  return server.run();
}

}  // namespace qv
