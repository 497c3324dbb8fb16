// The toolbar state API over real HTTP, and what it survives.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support.h"

namespace qv::test {
namespace {

// The parts a page shows and the section, before anything changed them.
const std::string INITIAL_VIEW =
    R"("view":{"hidden":[],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})";

// One preview of a one-letter model for each test. The folder is declared before the viewer and so
// outlives it: the process is killed first, then its files are removed.
struct Running {
  TempDir dir;
  // A pointer, because the model has to be written before the preview starts, and a plain member
  // would start it before the constructor's body.
  std::unique_ptr<Viewer> viewer;
  Running() {
    write_text(dir.path / "m.glb", "m");
    viewer = std::make_unique<Viewer>(std::vector<std::string>{"view", (dir.path / "m.glb").string(), "--no-tab"});
  }
  int port() const { return viewer->port(); }
  std::string post(const std::string& target) { return http(port(), "POST", target).body; }
  std::string state() { return http(port(), "GET", "/api/state").body; }
};

TEST(ToggleApi, accepts_changes_counts_every_one_and_logs_it) {
  Running r;
  EXPECT_EQ(r.state(), R"({"seq":0,"toggles":{"axes":true,"bottom-light":false,"ground":true,"measure":false},)" +
                           INITIAL_VIEW + "}");
  EXPECT_EQ(r.post("/api/toggle?name=axes&on=true"), R"({"name":"axes","ok":true,"on":true,"seq":1})");
  EXPECT_EQ(r.post("/api/toggle?on=1&name=measure"), R"({"name":"measure","ok":true,"on":true,"seq":2})");
  // A bare "on" counts as present but false, so this switches ground off instead of being refused
  // as a missing parameter.
  EXPECT_EQ(r.post("/api/toggle?name=ground&on"), R"({"name":"ground","ok":true,"on":false,"seq":3})");
  EXPECT_EQ(r.state(), R"({"seq":3,"toggles":{"axes":true,"bottom-light":false,"ground":false,"measure":true},)" +
                           INITIAL_VIEW + "}");
  // The whole of standard error is compared, so an extra line would fail the test as much as a
  // lost one.
  EXPECT_EQ(r.viewer->err(),
            "[toggle] axes = true (seq=1)\n[toggle] measure = true (seq=2)\n[toggle] ground = false (seq=3)\n");
}

TEST(ToggleApi, refuses_unknown_names_and_missing_parameters_without_change) {
  Running r;
  // Names are matched exactly: the case counts, and "%2D" is not decoded to a hyphen. An empty
  // name is an unknown one, not a missing parameter.
  const std::pair<std::string, std::string> cases[] = {
      {"/api/toggle?name=Axes&on=1", R"({"error":"unknown toggle: Axes","ok":false})"},
      {"/api/toggle?name=bottom%2Dlight&on=1", R"({"error":"unknown toggle: bottom%2Dlight","ok":false})"},
      {"/api/toggle?name=&on=1", R"({"error":"unknown toggle: ","ok":false})"},
      {"/api/toggle?name=axes", R"({"error":"missing name= or on= query param","ok":false})"},
      {"/api/toggle", R"({"error":"missing name= or on= query param","ok":false})"},
  };
  for (const auto& [target, reply] : cases) EXPECT_EQ(r.post(target), reply) << target;
  EXPECT_NE(r.state().find(R"("seq":0)"), std::string::npos);
  EXPECT_EQ(r.viewer->err(), "");
}

// Each client sends its requests one after another over a single kept connection, reading every
// reply before the next. With 300 each, both the accepted replies and the final seq must come to
// 600, so an update lost between the two threads would show.
TEST(ToggleApi, loses_nothing_under_a_flood_from_two_clients) {
  Running r;
  constexpr int PER_CLIENT = 300;
  std::atomic<int> accepted{0};
  auto flood = [&](const char* name) {
    const int fd = connect_loopback(r.port());
    for (int i = 0; i < PER_CLIENT; ++i) {
      const std::string target = std::string("/api/toggle?name=") + name + "&on=" + (i % 2 ? "1" : "0");
      if (!send_all(fd, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n")) break;
      if (read_reply(fd).body.find(R"("ok":true)") != std::string::npos) ++accepted;
    }
    ::close(fd);
  };
  std::thread a(flood, "axes"), b(flood, "ground");
  a.join();
  b.join();
  EXPECT_EQ(accepted.load(), 2 * PER_CLIENT);
  // The comma ends the number, so that 600 is not found inside 6000.
  EXPECT_NE(r.state().find("\"seq\":" + std::to_string(accepted.load()) + ","), std::string::npos) << r.state();
}

TEST(Server, keeps_serving_after_malformed_and_oversized_requests) {
  Running r;
  const HttpResult bad_line = http_raw(r.port(), "THIS IS NOT HTTP\r\n\r\n");
  EXPECT_GE(bad_line.status, 400);
  const HttpResult no_version = http_raw(r.port(), "GET /\r\n\r\n");
  // Status 0 means the server closed without a readable reply, which is accepted as well as an
  // error code; what may not happen is a success.
  EXPECT_TRUE(no_version.status == 0 || no_version.status >= 400);
  const std::string huge(64 * 1024, 'a');
  const HttpResult oversized =
      http_raw(r.port(), "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + huge + "\r\n\r\n");
  EXPECT_TRUE(oversized.status == 0 || oversized.status >= 400) << oversized.head;
  const HttpResult long_target = http_raw(r.port(), "GET /" + huge + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(long_target.status == 0 || long_target.status >= 400);
  // The real check: after all four bad requests a normal one still gets its answer.
  EXPECT_EQ(http(r.port(), "GET", "/api/state").status, 200);
}

TEST(Server, keeps_serving_when_a_client_leaves_in_the_middle_of_the_script) {
  Running r;
  for (int i = 0; i < 3; ++i) {
    const int fd = connect_loopback(r.port());
    send_all(fd, "GET /viewer/qorin-3d-viewer.min.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    char buf[4096];
    // Waits for the first bytes, so that the server is already sending when the connection is
    // closed.
    EXPECT_GT(::recv(fd, buf, sizeof buf, 0), 0);
    ::close(fd);  // unread megabytes still on the way
  }
  EXPECT_EQ(http(r.port(), "GET", "/api/state").status, 200);
  // The size is compared with the script on disk, to show that a later client gets it whole after
  // the broken transfers.
  EXPECT_EQ(http(r.port(), "GET", "/viewer/qorin-3d-viewer.min.js").body.size(), read_text(QV_VIEWER_JS).size());
}

TEST(Server, answers_at_once_while_twenty_keep_alive_connections_idle) {
  Running r;
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) {
    const int fd = connect_loopback(r.port());
    send_all(fd, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Reading the full reply leaves the connection open with nothing under way, which is the idle
    // state this test needs.
    EXPECT_EQ(read_reply(fd).status, 200);
    idle.push_back(fd);
  }
  // Idle connections each hold a worker for the five-second keep-alive
  // wait; a new request must not queue behind them.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http(r.port(), "GET", "/api/state").status, 200);
  // Three seconds lies below the five-second wait, so a request that had to queue for a worker
  // would miss it. The idle sockets are closed after this, as closing them sooner would free their
  // workers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  for (int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace qv::test
