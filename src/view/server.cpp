#include "view/server.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/files.h"
#include "platform/os_error.h"
#include "view/assets.h"
#include "view/http_module/module.h"
#include "view/routes.h"

namespace qv {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

struct Serving {
  std::mutex one_at_a_time;
  SharedContext* shared;
};

Response handle_one(const Request& request, void* state) {
  auto* serving = static_cast<Serving*>(state);
  std::lock_guard guard(serving->one_at_a_time);
  return handle_request(request, *serving->shared);
}

// The module travels inside the program; the loader reads it from memory.
Result<decltype(&qv_http_serve)> load_http_module() {
  const std::string_view image = assets::http_module();
  const int fd = ::memfd_create("qorin-vistel-http", MFD_CLOEXEC);
  if (fd < 0) return Error{"http module: " + os_error_text(errno)};
  if (!write_all(fd, image)) {
    const int errnum = errno;
    ::close(fd);
    return Error{"http module: " + os_error_text(errnum)};
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  if (module == nullptr) return Error{std::string("http module: ") + ::dlerror()};
  auto* entry = reinterpret_cast<decltype(&qv_http_serve)>(::dlsym(module, "qv_http_serve"));
  if (entry == nullptr) return Error{"http module: no qv_http_serve"};
  return entry;
}

}  // namespace

Result<std::uint16_t> pick_free_port() {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return Error{os_error_text(errno)};
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  int errnum = 0;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    errnum = errno;
  }
  ::close(sock);
  if (errnum != 0) return Error{os_error_text(errnum)};
  return static_cast<std::uint16_t>(ntohs(addr.sin_port));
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
    const int errnum = errno;
    ::close(sock);
    return Error{os_error_text(errnum)};
  }
  return sock;
}

Status serve(int listen_fd, SharedContext& shared) {
  Result<decltype(&qv_http_serve)> entry = load_http_module();
  if (!entry) return Error{entry.error()};
  Serving serving{{}, &shared};
  if (!entry.value()(listen_fd, handle_one, &serving)) return Error{"the server stopped at once"};
  return Done{};
}

}  // namespace qv
