// The server against real clients on a port the system chose: connections
// that wait, send slowly or hold a poll beside a normal request; bodies no
// route reads; who may ask at all.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "../../tests/support.h"
#include "view/live_routes.h"
#include "view/server.h"
#include "view/snapshot_queue.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Far above the few milliseconds a request takes; far below a poll's hold.
constexpr auto PROMPTLY = 5s;

// A model preview served in this process until destroyed.
class Served {
 public:
  explicit Served(ConnectionLimits limits = {}) {
    test::write_text(dir_.path / "model.glb", "glTF model");
    shared_.context.file_path = (dir_.path / "model.glb").string();
    shared_.context.toggles = initial_toggles();
    shared_.live = &hub_;
    hub_.news_hold = 60s;  // a held poll is answered by news in these tests, not by its hold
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
  LiveHub& hub() { return hub_; }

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
      ASSERT_TRUE(test::send_all(fd, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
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

// Whether the reply to `request` on `fd` comes within `bound`.
bool replied_within(int fd, std::chrono::milliseconds bound) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(bound.count())) == 1;
}

const std::string STATE_POLL = "GET /api/state?wait=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST(IdleConnections, leave_a_new_request_answered_at_once) {
  Served served;
  ASSERT_TRUE(answers_promptly(served.port()));  // the server raised its descriptor limit
  Sockets idle;
  open_idle(idle, served.port(), idle_count_allowed(1000));
  EXPECT_TRUE(answers_promptly(served.port()));
  EXPECT_TRUE(answers_promptly(served.port(), "/"));
  // The kept connections still carry requests.
  ASSERT_TRUE(test::send_all(idle.fds[1], "GET /api/manifest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(test::read_reply(idle.fds[1]).status, 200);
}

TEST(IdleConnections, are_closed_once_silent_for_the_idle_limit) {
  ConnectionLimits limits;
  limits.idle = 1s;
  limits.first_head = 1s;
  Served served(limits);
  Sockets sockets;
  const int silent = sockets.open(served.port());
  const int answered = sockets.open(served.port());
  ASSERT_TRUE(test::send_all(answered, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_EQ(test::read_reply(answered).status, 200);
  EXPECT_TRUE(closed_by_server(silent));
  EXPECT_TRUE(closed_by_server(answered));
}

// Eighty polls held /api/state for seconds when each held a worker thread.
// Held polls are parked: a plain request beside 150 of them, and beside 100
// whose clients left at once, is answered at once, and news reaches every
// held one.
TEST(HeldPolls, hold_nothing_a_plain_request_needs_and_all_hear_the_news) {
  Served served;
  Sockets held;
  for (int i = 0; i < 150; ++i) {
    const int fd = held.open(served.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::send_all(fd, STATE_POLL));
  }
  for (int i = 0; i < 100; ++i) {
    const int fd = test::connect_loopback(served.port());
    ASSERT_TRUE(test::send_all(fd, STATE_POLL));
    ::close(fd);
  }
  EXPECT_TRUE(answers_promptly(served.port()));
  EXPECT_TRUE(answers_promptly(served.port(), "/api/health"));
  for (int fd : held.fds) EXPECT_FALSE(replied_within(fd, 0ms)) << "answered with nothing new";
  EXPECT_EQ(test::http(served.port(), "POST", "/api/toggle?name=axes&on=0").status, 200);
  for (int fd : held.fds) {
    ASSERT_TRUE(replied_within(fd, 5000ms));
    EXPECT_NE(test::read_reply(fd).body.find(R"("seq":1)"), std::string::npos);
  }
}

// Beyond the cap a poll is answered at once with what there is; a poll whose
// client has gone gives its place back at once, not at the end of its hold.
TEST(HeldPolls, are_capped_and_those_whose_client_left_are_dropped_at_once) {
  ConnectionLimits limits;
  limits.max_held = 4;
  Served served(limits);
  {
    Sockets gone;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(test::send_all(gone.open(served.port()), STATE_POLL));
    const test::HttpResult over = test::http(served.port(), "GET", "/api/state?wait=0");
    EXPECT_EQ(over.status, 200) << "one beyond the cap is answered at once";
  }
  Sockets held;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(test::send_all(held.open(served.port()), STATE_POLL));
  for (int fd : held.fds) EXPECT_FALSE(replied_within(fd, 300ms)) << "the places of the closed ones came back";
}

// Sixty reveals at once, each waiting 0.3 s for the editor's tool, held
// /api/state for 13 s when they took turns on worker threads. One reveal
// runs at a time, off the server's thread; another asked meanwhile is
// refused at once, and the server answers everything else.
TEST(Reveals, run_one_at_a_time_off_the_servers_thread) {
  test::TempDir dir;
  test::write_script(dir.path, "qorin-vscode", "sleep 1\n");
  test::ScopedEnv path("PATH", dir.path.string() + ":" + std::getenv("PATH"));
  test::ScopedEnv home("HOME", dir.path.string());  // no project folder: every file counts as inside
  Served served;
  Sockets sockets;
  const int first = sockets.open(served.port());
  ASSERT_TRUE(test::send_all(first, "POST /api/reveal HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  // The first came whole before this one connected, so it is under way.
  const test::HttpResult second = test::http(served.port(), "POST", "/api/reveal");
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body, R"({"error":"another reveal is still running","ok":false})");
  EXPECT_TRUE(answers_promptly(served.port()));
  ASSERT_TRUE(replied_within(first, 10000ms));
  const test::HttpResult done = test::read_reply(first);
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find(R"("ok":true)"), std::string::npos) << done.body;
  // And once it has ended, a reveal runs again.
  EXPECT_EQ(test::http(served.port(), "POST", "/api/reveal").status, 200);
}

struct SlowCase {
  std::string name;
  std::string sent;  // what each slow client sends before it stops
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowSenders : public ::testing::TestWithParam<SlowCase> {};

// Clients that stop partway hold nothing but their socket, and are cut off
// once silent for the limit of a first head (or, sending a body, the idle one).
TEST_P(SlowSenders, leave_a_normal_request_answered_and_are_cut_off) {
  ConnectionLimits limits;
  limits.idle = 1s;
  limits.first_head = 1s;
  Served served(limits);
  Sockets slow;
  for (int i = 0; i < 100; ++i) {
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
                      SlowCase{"headers", "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Ag"},
                      SlowCase{"body", "POST /api/view HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Content-Length: 100\r\n\r\nten bytes."}),
    [](const auto& info) { return info.param.name; });

// A body is weighed by its head: a route that takes none refuses it, and a
// body longer than its route takes is refused, both before any of it is
// read, so 64 clients announcing 64 MB each cost nothing. The head is all
// that is sent here: the reply comes without the body.
struct BodyCase {
  std::string name;
  std::string head;
  int status;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class Bodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Bodies, are_refused_by_their_head_and_change_nothing) {
  Served served;
  Sockets sockets;
  const int fd = sockets.open(served.port());
  ASSERT_TRUE(test::send_all(fd, GetParam().head + "\r\n"));
  ASSERT_TRUE(replied_within(fd, 5000ms)) << "waited for the body";
  EXPECT_EQ(test::read_reply(fd).status, GetParam().status);
  EXPECT_TRUE(closed_by_server(fd));
  EXPECT_NE(test::http(served.port(), "GET", "/api/state").body.find(R"("seq":0)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Bodies,
    ::testing::Values(
        BodyCase{"toggle_with_64_MB", "POST /api/toggle?name=axes&on=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 67108864\r\n", 413},
        BodyCase{"toggle_chunked", "POST /api/toggle?name=axes&on=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n", 413},
        BodyCase{"form_post_to_toggle", "POST /api/toggle?name=axes&on=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 16384\r\n", 413},
        BodyCase{"get_with_a_body", "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n", 413},
        BodyCase{"put", "PUT /api/toggle HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n", 413},
        BodyCase{"view_change_over_its_cap", "POST /api/view HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1048577\r\n", 413},
        BodyCase{"answer_to_a_picture_never_handed_out", "POST /api/snapshot/1?token=x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n", 413}),
    [](const auto& info) { return info.param.name; });

// A picture's answer is read only from the page it was handed to, and only
// up to the largest picture taken.
TEST(Bodies, a_pictures_answer_is_read_from_its_page_only_up_to_the_cap) {
  Served served;
  ASSERT_EQ(test::http(served.port(), "GET", "/api/events").status, 200);  // a page is open
  const test::HttpResult asked = test::http(served.port(), "POST", "/api/snapshot?view=top");
  const std::uint64_t id = nlohmann::json::parse(asked.body)["id"];
  const nlohmann::json offer = nlohmann::json::parse(test::http(served.port(), "GET", "/api/events").body)["snapshot"];
  const std::string token = offer["token"];
  const std::string target = "/api/snapshot/" + std::to_string(id);
  const auto answer = [&](const std::string& query, const std::string& body, std::size_t length) {
    return test::http_raw(served.port(), "POST " + target + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                             std::to_string(length) + "\r\nConnection: close\r\n\r\n" + body);
  };
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
  EXPECT_EQ(answer("?token=" + token, "", MAX_SNAPSHOT_BYTES + 1).status, 413);
  EXPECT_EQ(answer("?token=wrong", png, png.size()).status, 413);
  EXPECT_EQ(test::http(served.port(), "GET", target).body, R"({"done":false,"ok":true})");
  const test::HttpResult answered = answer("?token=" + token, png, png.size());
  EXPECT_EQ(answered.body, R"({"ok":true})");
  // Asked for twice: a GET takes nothing away.
  EXPECT_EQ(test::http(served.port(), "GET", target).body, png);
  EXPECT_EQ(test::http(served.port(), "GET", target).body, png);
}

// Sixteen asks by id that a client keeps alive filled the one queue every
// command waits in. A command's held ask is a place of its own: it is
// taken while the others are full, answered with the picture, and given up
// the moment its client goes.
TEST(HeldAsks, are_a_place_of_their_own_answered_with_the_picture_and_given_up_with_their_client) {
  Served served;
  ASSERT_EQ(test::http(served.port(), "GET", "/api/events").status, 200);  // a page is open
  std::string full;
  for (int i = 0; i < 20 && full.empty(); ++i) {
    const nlohmann::json reply = nlohmann::json::parse(test::http(served.port(), "POST", "/api/snapshot").body);
    if (!reply["ok"].get<bool>()) full = reply["error"];
  }
  EXPECT_EQ(full, "too many pictures waiting; try again shortly");
  const std::string held_ask = "POST /api/snapshot?view=top&wait=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // The page draws the asks by id first; the held one comes after them.
  const auto hand_out_held = [&] {
    for (;;) {
      const nlohmann::json offer = nlohmann::json::parse(test::http(served.port(), "GET", "/api/events").body)["snapshot"];
      if (offer.is_null() || offer["view"] == "top") return offer;
    }
  };
  Sockets sockets;
  const int command = sockets.open(served.port());
  ASSERT_TRUE(test::send_all(command, held_ask));
  const nlohmann::json offer = hand_out_held();
  ASSERT_FALSE(offer.is_null()) << "the held ask was refused";
  EXPECT_FALSE(replied_within(command, 200ms));
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "drawn";
  const std::string target = "/api/snapshot/" + offer["id"].dump() + "?token=" + offer["token"].get<std::string>();
  test::http_raw(served.port(), "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                    std::to_string(png.size()) + "\r\nConnection: close\r\n\r\n" + png);
  ASSERT_TRUE(replied_within(command, 5000ms));
  EXPECT_EQ(test::read_reply(command).body, png);

  // One whose command is gone is withdrawn at once, not when a page answers.
  const int gone = test::connect_loopback(served.port());
  ASSERT_TRUE(test::send_all(gone, held_ask));
  const nlohmann::json dropped = hand_out_held();
  ASSERT_FALSE(dropped.is_null());
  ::close(gone);
  const std::string unknown = R"({"error":"unknown snapshot )" + dropped["id"].dump() + R"(","ok":false})";
  EXPECT_EQ(test::eventually([&] { return test::http(served.port(), "GET", "/api/snapshot/" + dropped["id"].dump()).body; },
                             [&](const std::string& body) { return body == unknown; }),
            unknown);
}

// What the server library refuses by itself is refused without a reply
// from a route, and the server goes on.
TEST(OversizedHeads, are_refused_and_the_server_goes_on) {
  Served served;
  const std::string huge(100 * 1024, 'a');
  for (const std::string& request :
       {"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + huge + "\r\n\r\n",
        "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        std::string("\x16\x03\x01 hello\r\nmore\r\n\r\n")}) {
    Sockets sockets;
    const int fd = sockets.open(served.port());
    test::send_all(fd, request);
    const test::HttpResult reply = test::read_reply(fd);
    EXPECT_GE(reply.status, 400) << request.substr(0, 40);
    EXPECT_TRUE(closed_by_server(fd));
  }
  EXPECT_TRUE(answers_promptly(served.port()));
}

// Who may ask. A page of another site that renamed itself to 127.0.0.1
// (DNS rebinding) sends its own Host; a page on another origin, or a file://
// page ("null"), sends its Origin with every request that changes
// anything. Shell clients send neither.
struct TrustCase {
  std::string name;
  std::string method;
  std::string target;
  std::string headers;  // beside Host, each line ended
  std::string host;
  int status;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class Callers : public ::testing::TestWithParam<TrustCase> {};

TEST_P(Callers, are_answered_only_by_name_and_origin) {
  test::ScopedEnv proxy("VSCODE_PROXY_URI", "https://{{port}}-ws.proxy.example/");
  Served served;
  const TrustCase& c = GetParam();
  // {port} is the port served on.
  const auto filled = [&](std::string text) {
    for (std::size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, std::to_string(served.port()));
    return text;
  };
  const test::HttpResult reply = test::http_raw(
      served.port(), c.method + " " + c.target + " HTTP/1.1\r\nHost: " + filled(c.host) + "\r\n" +
                         filled(c.headers) + "Connection: close\r\n\r\n");
  EXPECT_EQ(reply.status, c.status) << reply.body;
  if (c.status == 403) {
    EXPECT_EQ(reply.body.find('\n'), std::string::npos) << "one line";
    EXPECT_NE(test::http(served.port(), "GET", "/api/state").body.find(R"("seq":0)"), std::string::npos);
  }
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Callers,
    ::testing::Values(
        TrustCase{"loopback_ip", "GET", "/api/manifest", "", "127.0.0.1:8780", 200},
        TrustCase{"localhost_any_case_any_port", "GET", "/api/manifest", "", "LocalHost:1234", 200},
        TrustCase{"ipv6_loopback", "GET", "/api/manifest", "", "[::1]:8780", 200},
        TrustCase{"the_proxys_host", "GET", "/model.glb", "", "{port}-ws.proxy.example", 200},
        TrustCase{"rebound_name", "GET", "/model.glb", "", "evil.example:8780", 403},
        TrustCase{"rebound_name_on_health", "GET", "/api/health", "", "evil.example", 403},
        TrustCase{"loopback_name_with_a_suffix", "GET", "/api/state", "", "127.0.0.1.evil.example", 403},
        TrustCase{"shell_toggle", "POST", "/api/toggle?name=axes&on=0", "", "127.0.0.1:8780", 200},
        TrustCase{"own_page_toggle", "POST", "/api/toggle?name=axes&on=0", "Origin: http://127.0.0.1:{port}\r\n",
                  "127.0.0.1:{port}", 200},
        TrustCase{"proxy_page_toggle", "POST", "/api/toggle?name=axes&on=0",
                  "Origin: https://{port}-ws.proxy.example\r\n", "127.0.0.1:8780", 200},
        TrustCase{"other_port_toggle", "POST", "/api/toggle?name=axes&on=0", "Origin: http://127.0.0.1:9999\r\n",
                  "127.0.0.1:8780", 403},
        TrustCase{"file_page_toggle", "POST", "/api/toggle?name=axes&on=0", "Origin: null\r\n", "127.0.0.1:8780", 403},
        TrustCase{"file_page_view", "POST", "/api/view", "Origin: null\r\n", "127.0.0.1:8780", 403},
        TrustCase{"file_page_reveal", "POST", "/api/reveal", "Origin: null\r\n", "127.0.0.1:8780", 403},
        TrustCase{"file_page_snapshot_ask", "POST", "/api/snapshot?view=top", "Origin: null\r\n", "127.0.0.1:8780", 403},
        TrustCase{"other_site_withdraws", "DELETE", "/api/snapshot/1", "Origin: http://evil.example\r\n",
                  "127.0.0.1:8780", 403},
        TrustCase{"other_site_no_cors_poll", "GET", "/api/events",
                  "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n", "127.0.0.1:8780", 403},
        TrustCase{"other_site_link_to_the_page", "GET", "/",
                  "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n", "127.0.0.1:8780", 200},
        TrustCase{"own_page_poll", "GET", "/api/events",
                  "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n", "127.0.0.1:8780", 200}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qv
