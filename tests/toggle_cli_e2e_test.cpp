// `qorin-vistel toggle` against a running preview, and the port range that
// `view` and `toggle` share.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <memory>
#include <thread>

#include "support.h"

namespace qv::test {
namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct ToggleCase {
  std::string name;
  std::string on;
  Env env;
  int status;
  std::string out;  // "{port}" stands for the preview's port
  std::string err;
};

std::string with_port(std::string text, int port) {
  const std::size_t at = text.find("{port}");
  return at == std::string::npos ? text : text.replace(at, 6, std::to_string(port));
}

// A proxy that nothing listens on: a request sent to it fails at once.
const Env DEAD_PROXY = {{"http_proxy", "http://127.0.0.1:9"}, {"ALL_PROXY", "http://127.0.0.1:9"}};

TEST(ToggleCommand, prints_the_reply_of_the_preview_or_fails_on_its_refusal) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  Viewer viewer({"view", (dir.path / "m.glb").string(), "--no-tab", "--port", "0"});
  ASSERT_GT(viewer.port(), 0);
  const ToggleCase cases[] = {
      {"axes", "Off", {}, 0, "OK: toggled axes=off via :{port}  \x1b[2m" R"({"name":"axes","ok":true,"on":false,"seq":1})" "\x1b[0m\n", ""},
      {"ground", "0", {{"NO_COLOR", "1"}}, 0, "OK: toggled ground=off via :{port}  " R"({"name":"ground","ok":true,"on":false,"seq":2})" "\n", ""},
      {"ground", "on", {{"NO_COLOR", ""}}, 0, "OK: toggled ground=on via :{port}  \x1b[2m" R"({"name":"ground","ok":true,"on":true,"seq":3})" "\x1b[0m\n", ""},
      {"measure", "yes", DEAD_PROXY, 0, "OK: toggled measure=on via :{port}  \x1b[2m" R"({"name":"measure","ok":true,"on":true,"seq":4})" "\x1b[0m\n", ""},
      {"bottom light", "YES", {}, 2, "", "ERROR: toggle failed: unknown toggle: bottom%20light\n"},
      {"frobnicate", "on", {}, 2, "", "ERROR: toggle failed: unknown toggle: frobnicate\n"},
  };
  for (const ToggleCase& c : cases) {
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));
    const Finished run = run_program({"toggle", c.name, c.on, "--port", std::to_string(viewer.port())});
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, with_port(c.out, viewer.port())) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
  EXPECT_NE(http(viewer.port(), "GET", "/api/state").body.find(R"("seq":4,)"), std::string::npos);
}

TEST(ToggleCommand, fails_with_status_two_when_nothing_listens_on_the_port) {
  const Listener closed = listen_loopback();
  ::close(closed.fd);
  const Finished run = run_program({"toggle", "axes", "on", "--port", std::to_string(closed.port)});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("ERROR: toggle failed: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("Hint:"), std::string::npos);
}

constexpr int FIRST_PORT = 8780;
constexpr int LAST_PORT = 8800;

int listen_on(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Listeners on the whole range that accept connections (the kernel does)
// and never answer. Holding every port keeps the previews of tests running
// beside this one out of the range; a port is let go only when a step
// wants it. Ports that others hold are waited for a while: the previews of
// other tests end within seconds, and new ones cannot take what is held.
class RangeHold {
 public:
  RangeHold() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      busy_ = 0;
      for (int port = FIRST_PORT; port <= LAST_PORT; ++port) {
        if (fds_.contains(port)) continue;
        const int fd = listen_on(port);
        if (fd >= 0) fds_[port] = fd;
        if (fd < 0 && busy_ == 0) busy_ = port;
      }
      if (busy_ != 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (busy_ != 0 && std::chrono::steady_clock::now() < deadline);
  }
  ~RangeHold() {
    for (const auto& [port, fd] : fds_) ::close(fd);
  }
  int busy() const { return busy_; }
  void release(int port) {
    ::close(fds_.at(port));
    fds_.erase(port);
  }
  void hold(int port) { fds_[port] = listen_on(port); }

 private:
  std::map<int, int> fds_;
  int busy_ = 0;
};

// Answers /api/state, but not as a preview does.
struct Impostor {
  httplib::Server server;
  std::thread thread;
  bool bound = false;
  explicit Impostor(int port) {
    server.Get("/api/state", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok":true,"seq":0})", "application/json");
    });
    bound = server.bind_to_port("127.0.0.1", port);
    thread = std::thread([this] { if (bound) server.listen_after_bind(); });
  }
  ~Impostor() {
    server.stop();
    thread.join();
  }
};

struct Timed {
  Finished run;
  std::chrono::milliseconds took;
};

Timed timed(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  Finished run = run_program(args);
  return {run, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

std::string toggled_via(int port) { return "toggled axes=off via :" + std::to_string(port) + "  "; }

// One test, so that its steps never run beside each other: they all need
// the fixed ports.
TEST(PortRange, previews_take_the_first_free_port_and_toggle_scans_for_them) {
  RangeHold hold;
  if (hold.busy() != 0) GTEST_SKIP() << "port " << hold.busy() << " is busy";
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  const std::vector<std::string> view = {"view", (dir.path / "m.glb").string(), "--no-tab"};
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const auto& [name, value] : DEAD_PROXY) env.push_back(std::make_unique<ScopedEnv>(name, value));

  {
    SCOPED_TRACE("every port of the range taken: the scan finds nothing, view takes a port the system picks");
    const Finished scan = run_program({"toggle", "axes", "off"});
    EXPECT_EQ(scan.status, 2);
    EXPECT_EQ(scan.err, "ERROR: no running qorin-vistel found on ports 8780-8800\nHint: pass --port <PORT> explicitly\n");
    Viewer outside(view);
    EXPECT_TRUE(outside.port() > 0 && (outside.port() < FIRST_PORT || outside.port() > LAST_PORT)) << outside.port();
  }
  {
    SCOPED_TRACE("a preview started without --port is found by a toggle without --port, past a dead proxy");
    hold.release(8780);
    Viewer preview(view);
    ASSERT_EQ(preview.port(), 8780) << preview.ready_line() << preview.err();
    const Finished run = run_program({"toggle", "axes", "off"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(toggled_via(8780)), std::string::npos) << run.out;
  }
  hold.hold(8780);
  {
    SCOPED_TRACE("a listener on 8780 that never answers costs the scan one probe time limit");
    hold.release(8781);
    Viewer preview({"view", (dir.path / "m.glb").string(), "--no-tab", "--port", "0"});
    ASSERT_EQ(preview.port(), 8781) << preview.ready_line() << preview.err();
    const Timed direct = timed({"toggle", "axes", "off", "--port", "8781"});
    const Timed scan = timed({"toggle", "axes", "off"});
    EXPECT_NE(scan.run.out.find(toggled_via(8781)), std::string::npos) << scan.run.out << scan.run.err;
    // The probe limit is 120 ms; the rest is room for a busy machine.
    EXPECT_LT((scan.took - direct.took).count(), 1000) << "scan " << scan.took.count() << " ms, direct "
                                                       << direct.took.count() << " ms";
    hold.release(8780);
    Impostor impostor(8780);
    ASSERT_TRUE(impostor.bound);
    SCOPED_TRACE("an impostor on 8780 whose /api/state lacks the toggles is passed over");
    const Finished past = run_program({"toggle", "axes", "off"});
    EXPECT_NE(past.out.find(toggled_via(8781)), std::string::npos) << past.out << past.err;
  }
  {
    SCOPED_TRACE("two previews started at once take two ports");
    hold.release(8782);
    hold.hold(8780);
    std::unique_ptr<Viewer> first, second;
    std::thread a([&] { first = std::make_unique<Viewer>(view); });
    std::thread b([&] { second = std::make_unique<Viewer>(view); });
    a.join();
    b.join();
    const std::set<int> ports = {first->port(), second->port()};
    EXPECT_EQ(ports, (std::set<int>{8781, 8782})) << first->ready_line() << " / " << second->ready_line();
  }
}

}  // namespace
}  // namespace qv::test
