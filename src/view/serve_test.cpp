// The server against real clients on a port the system chose: connections
// that wait, or send slowly, beside a normal request; requests larger than
// any route reads.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "../../tests/support.h"
#include "view/live_routes.h"
#include "view/server.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Far above the few milliseconds a request takes; far below what waiting
// for idle connections to give up their workers took.
constexpr auto PROMPTLY = 5s;

// A model preview served in this process until destroyed.
class Served {
 public:
  explicit Served(ConnectionLimits limits = {}) {
    test::write_text(dir_.path / "model.glb", "glTF model");
    shared_.context.file_path = (dir_.path / "model.glb").string();
    shared_.context.toggles = initial_toggles();
    shared_.live = &hub_;
    listen_fd_ = listen_on_loopback(0).value();
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, limits] { served_ = serve(listen_fd_, shared_, limits); });
  }
  ~Served() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  test::TempDir dir_;
  LiveHub hub_;
  SharedContext shared_;
  int listen_fd_ = -1;
  int port_ = 0;
  Status served_ = Done{};
  std::thread thread_;
};

struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds) ::close(fd);
  }
  int open(int port) {
    const int fd = test::connect_loopback(port);
    if (fd >= 0) fds.push_back(fd);
    return fd;
  }
};

// Whether a GET on a new connection is answered 200 within PROMPTLY.
bool answers_promptly(int port, const std::string& target = "/api/state") {
  auto reply = std::async(std::launch::async, [=] { return test::http(port, "GET", target); });
  return reply.wait_for(PROMPTLY) == std::future_status::ready && reply.get().status == 200;
}

// Whether the server ends the connection (after any reply) within the bound.
bool closed_by_server(int fd, std::chrono::seconds bound = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) != 1) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
  return false;
}

// Connections that wait: every other one was answered once and kept open,
// the rest never sent a byte.
void open_idle(Sockets& sockets, int port, int count) {
  for (int i = 0; i < count; ++i) {
    const int fd = sockets.open(port);
    ASSERT_GE(fd, 0) << "connection " << i;
    if (i % 2 == 1) {
      ASSERT_TRUE(test::send_all(fd, "GET /api/state HTTP/1.1\r\nHost: x\r\n\r\n"));
      ASSERT_EQ(test::read_reply(fd).status, 200) << "connection " << i;
    }
  }
}

// As many as the descriptor limit lets this process hold at both ends.
int idle_count_allowed(int wanted) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<int>(std::min<rlim_t>(wanted, (limit.rlim_max - 200) / 2));
}

TEST(IdleConnections, leave_a_new_request_answered_at_once) {
  Served served;
  ASSERT_TRUE(answers_promptly(served.port()));  // the server raised its descriptor limit
  Sockets idle;
  open_idle(idle, served.port(), idle_count_allowed(1000));
  EXPECT_TRUE(answers_promptly(served.port()));
  EXPECT_TRUE(answers_promptly(served.port(), "/"));
  // The kept connections still carry requests.
  ASSERT_TRUE(test::send_all(idle.fds[1], "GET /api/manifest HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(test::read_reply(idle.fds[1]).status, 200);
}

TEST(IdleConnections, beside_pages_waiting_for_news_leave_a_worker_free) {
  ConnectionLimits limits;
  limits.workers = 8;
  Served served(limits);
  // Three open pages: each holds a worker with each of its two polls.
  std::vector<std::future<test::HttpResult>> polls;
  for (int i = 0; i < 6; ++i) {
    polls.push_back(std::async(std::launch::async, [&] { return test::http(served.port(), "GET", "/api/state?wait=0"); }));
  }
  Sockets idle;
  open_idle(idle, served.port(), 200);
  EXPECT_TRUE(answers_promptly(served.port()));
  // A toggle is news to every page.
  EXPECT_EQ(test::http(served.port(), "POST", "/api/toggle?name=axes&on=0").status, 200);
  for (auto& poll : polls) {
    ASSERT_EQ(poll.wait_for(PROMPTLY), std::future_status::ready);
    EXPECT_NE(poll.get().body.find(R"("seq":1)"), std::string::npos);
  }
}

TEST(IdleConnections, are_closed_once_silent_for_the_idle_limit) {
  ConnectionLimits limits;
  limits.idle = 300ms;
  Served served(limits);
  Sockets sockets;
  const int silent = sockets.open(served.port());
  const int answered = sockets.open(served.port());
  ASSERT_TRUE(test::send_all(answered, "GET /api/state HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(test::read_reply(answered).status, 200);
  EXPECT_TRUE(closed_by_server(silent));
  EXPECT_TRUE(closed_by_server(answered));
}

struct SlowCase {
  std::string name;
  std::string sent;  // what each slow client sends before it stops
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowSenders : public ::testing::TestWithParam<SlowCase> {};

// More slow clients than workers: those still sending a head hold none,
// those sending a body hold one until the request's deadline at most.
TEST_P(SlowSenders, leave_a_normal_request_answered_and_are_cut_off_at_the_deadline) {
  ConnectionLimits limits;
  limits.workers = 2;
  limits.request = 1s;
  Served served(limits);
  Sockets slow;
  for (int i = 0; i < 3; ++i) {
    const int fd = slow.open(served.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::send_all(fd, GetParam().sent));
  }
  EXPECT_TRUE(answers_promptly(served.port()));
  for (int fd : slow.fds) EXPECT_TRUE(closed_by_server(fd));
  EXPECT_TRUE(answers_promptly(served.port()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SlowSenders,
    ::testing::Values(SlowCase{"request_line", "GET /api/sta"},
                      SlowCase{"headers", "GET /api/state HTTP/1.1\r\nHost: x\r\nUser-Ag"},
                      SlowCase{"body", "POST /api/toggle?name=axes&on=0 HTTP/1.1\r\nHost: x\r\n"
                                       "Content-Length: 100\r\n\r\nten bytes."}),
    [](const auto& info) { return info.param.name; });

TEST(SlowSenders, whose_body_never_came_whole_change_nothing) {
  ConnectionLimits limits;
  limits.request = 1s;
  Served served(limits);
  Sockets slow;
  const int fd = slow.open(served.port());
  ASSERT_TRUE(test::send_all(fd, "POST /api/toggle?name=axes&on=0 HTTP/1.1\r\nHost: x\r\n"
                                 "Content-Length: 100\r\n\r\nten bytes."));
  ASSERT_TRUE(closed_by_server(fd));
  EXPECT_NE(test::http(served.port(), "GET", "/api/state").body.find(R"("seq":0)"), std::string::npos);
}

// Requests are built when their test runs: one of them is 64 MB, and every
// process of the test binary registers the whole table.
struct OversizedCase {
  std::string name;
  std::function<std::string()> request;
  int status;
  std::string body_part;   // found in the reply's body
  bool connection_stays;   // the next request on it is answered
};

void PrintTo(const OversizedCase& c, std::ostream* os) { *os << c.name; }

OversizedCase post_toggle(std::string name, const std::string& content_type, std::size_t body_size) {
  return {std::move(name),
          [content_type, body_size] {
            return "POST /api/toggle?name=axes&on=0 HTTP/1.1\r\nHost: x\r\nContent-Type: " + content_type +
                   "\r\nContent-Length: " + std::to_string(body_size) + "\r\n\r\n" + std::string(body_size, 'a');
          },
          200, R"("ok":true)", true};
}

// Target and header are a start and how often 'a' repeats after it.
OversizedCase get(std::string name, std::string target, std::size_t target_as, std::string header,
                  std::size_t header_as, bool stays) {
  return {std::move(name),
          [=] {
            const std::string big_header = header.empty() ? "" : header + std::string(header_as, 'a') + "\r\n";
            return "GET " + target + std::string(target_as, 'a') + " HTTP/1.1\r\nHost: x\r\n" + big_header + "\r\n";
          },
          404, "not found", stays};
}

class OversizedOrMalformedRequests : public ::testing::TestWithParam<OversizedCase> {
 protected:
  static inline std::unique_ptr<Served> served;
  static void SetUpTestSuite() { served = std::make_unique<Served>(); }
  static void TearDownTestSuite() { served.reset(); }
};

// The route table picks by method and path: a body no route reads is
// read and dropped whatever its size or type, and what cannot be read as a
// request is answered at once as not routed.
TEST_P(OversizedOrMalformedRequests, get_the_route_tables_answer) {
  const OversizedCase& c = GetParam();
  Sockets sockets;
  const int fd = sockets.open(served->port());
  ASSERT_TRUE(test::send_all(fd, c.request()));
  const test::HttpResult reply = test::read_reply(fd);
  EXPECT_EQ(reply.status, c.status) << reply.head;
  EXPECT_NE(reply.body.find(c.body_part), std::string::npos) << reply.body;
  if (c.connection_stays) {
    ASSERT_TRUE(test::send_all(fd, "GET /api/state HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(test::read_reply(fd).status, 200);
  } else {
    EXPECT_TRUE(closed_by_server(fd));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OversizedOrMalformedRequests,
    ::testing::Values(
        post_toggle("form_body_of_16_KB", "application/x-www-form-urlencoded", 16 * 1024),
        post_toggle("multipart_body", "multipart/form-data; boundary=x", 16 * 1024),
        post_toggle("body_larger_than_any_upload", "application/octet-stream", (64u << 20) + 1),
        get("request_line_of_9_KB", "/api/state?", 9 * 1024, "", 0, true),
        get("header_of_9_KB", "/api/state", 0, "X-Big: ", 9 * 1024, false),
        get("target_of_1_MB", "/", 1 << 20, "", 0, false),
        get("header_block_of_100_KB", "/api/state", 0, "X-Big: ", 100 * 1024, false),
        // No head follows such a line, so none is waited for.
        OversizedCase{"line_that_starts_no_request", [] { return std::string("\x16\x03\x01 hello\r\nmore"); },
                      404, "not found", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qv
