// `qorin-vistel toggle` against a running preview, and the port range that
// `view` and `toggle` share.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <set>
#include <memory>
#include <thread>

#include "support.h"

namespace qv::test {
namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One run of the command: env applies to that run alone, and out and err are compared whole,
// colour codes included.
struct ToggleCase {
  std::string name;
  std::string on;
  Env env;
  int status;
  std::string out;  // "{port}" stands for the preview's port
  std::string err;
};

// The port is known only once the preview runs, so the table holds a placeholder of 6 characters;
// only its first occurrence is replaced.
std::string with_port(std::string text, int port) {
  const std::size_t at = text.find("{port}");
  return at == std::string::npos ? text : text.replace(at, 6, std::to_string(port));
}

// A proxy that nothing listens on: a request sent to it fails at once.
const Env DEAD_PROXY = {{"http_proxy", "http://127.0.0.1:9"}, {"ALL_PROXY", "http://127.0.0.1:9"}};

// All cases share one preview and run in table order. The expected seq grows by one with each
// accepted toggle and stays put on a refusal, so inserting an accepted case means renumbering
// those after it and the final check.
TEST(ToggleCommand, prints_the_reply_of_the_preview_or_fails_on_its_refusal) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  Viewer viewer({"view", (dir.path / "m.glb").string(), "--no-tab", "--port", "0"});
  ASSERT_GT(viewer.port(), 0);
  // The dim escape codes are expected unless NO_COLOR has a non-empty value; set to "" it counts
  // as absent. Cases with an empty env take the environment of the test run as it is.
  const ToggleCase cases[] = {
      {"axes", "Off", {}, 0, "OK: toggled axes=off via :{port}  \x1b[2m" R"({"name":"axes","ok":true,"on":false,"seq":1})" "\x1b[0m\n", ""},
      {"ground", "0", {{"NO_COLOR", "1"}}, 0, "OK: toggled ground=off via :{port}  " R"({"name":"ground","ok":true,"on":false,"seq":2})" "\n", ""},
      {"ground", "on", {{"NO_COLOR", ""}}, 0, "OK: toggled ground=on via :{port}  \x1b[2m" R"({"name":"ground","ok":true,"on":true,"seq":3})" "\x1b[0m\n", ""},
      {"measure", "yes", DEAD_PROXY, 0, "OK: toggled measure=on via :{port}  \x1b[2m" R"({"name":"measure","ok":true,"on":true,"seq":4})" "\x1b[0m\n", ""},
      {"bottom light", "YES", {}, 2, "", "ERROR: toggle failed: unknown toggle: bottom%20light\n"},
      {"frobnicate", "on", {}, 2, "", "ERROR: toggle failed: unknown toggle: frobnicate\n"},
      {"axes", "maybe", {}, 2, "", "ERROR: 'maybe' is neither on nor off; say on or off (or true/false, yes/no, 1/0)\n"},
      {"axes", "onn", {}, 2, "", "ERROR: 'onn' is neither on nor off; say on or off (or true/false, yes/no, 1/0)\n"},
  };
  for (const ToggleCase& c : cases) {
    std::vector<std::unique_ptr<ScopedEnv>> env;
    // Held by pointer because a ScopedEnv restores its variable when destroyed: copies made and
    // dropped while the vector grows would undo the override before the program starts.
    for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));
    const Finished run = run_program({"toggle", c.name, c.on, "--port", std::to_string(viewer.port())});
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, with_port(c.out, viewer.port())) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
  // Four accepted toggles and four refusals must leave seq at 4; the comma in the searched text
  // rules out a longer number such as 40.
  EXPECT_NE(http(viewer.port(), "GET", "/api/state").body.find(R"("seq":4,)"), std::string::npos);
}

TEST(ToggleCommand, fails_with_status_two_when_nothing_listens_on_the_port) {
  // Opening and closing a listener yields a valid port number that has just been freed.
  const Listener closed = listen_loopback();
  ::close(closed.fd);
  const Finished run = run_program({"toggle", "axes", "on", "--port", std::to_string(closed.port)});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Only the start is compared, since the rest carries the reason for the failed connection. The
  // hint about --port must be absent because the port was given.
  EXPECT_EQ(run.err.rfind("ERROR: toggle failed: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("Hint:"), std::string::npos);
}

// Both ends belong to the range, which makes 21 ports. The messages expected below spell out
// 8780-8800, so they must change together with these two constants.
constexpr int FIRST_PORT = 8780;
constexpr int LAST_PORT = 8800;

int listen_on(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Ports here are released and bound again repeatedly; with this option, leftovers of closed
  // connections do not block the bind. A port where another socket still listens fails all the
  // same and gives -1.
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
    for (int port = FIRST_PORT; port <= LAST_PORT; ++port) {
      // take is called for each port even after one has failed, and each failure costs its full
      // wait. busy_ keeps the first port that could not be had; 0 means the whole range is held.
      if (!take(port) && busy_ == 0) busy_ = port;
    }
  }
  ~RangeHold() {
    for (const auto& [port, fd] : fds_) ::close(fd);
  }
  int busy() const { return busy_; }
  // The port must be held: at() throws for one that is not.
  void release(int port) {
    ::close(fds_.at(port));
    fds_.erase(port);
  }
  // Holds `port` again, waiting for whoever has it now.
  bool take(int port) {
    // Returns at once for a port already held; otherwise tries about every 100 ms for up to 30
    // seconds. The result says whether the port is held on return.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fds_.contains(port) && std::chrono::steady_clock::now() < deadline) {
      const int fd = listen_on(port);
      if (fd >= 0) {
        fds_[port] = fd;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    return fds_.contains(port);
  }
  // The listening socket of `port`, no longer held here.
  int hand_over(int port) {
    // Erasing the entry passes ownership on: the destructor no longer closes the socket, so the
    // receiver must.
    const int fd = fds_.at(port);
    fds_.erase(port);
    return fd;
  }

 private:
  std::map<int, int> fds_;
  int busy_ = 0;
};

// Answers /api/state with 200, but not as a preview does (no "toggles").
class Impostor {
 public:
  // The thread starts during construction and reads fd_ right away, so fd_ has to stay declared
  // before thread_.
  explicit Impostor(int listening) : fd_(listening), thread_([this] { serve(); }) {}
  // The order matters: shutdown makes accept fail, which ends the loop in serve, and the socket is
  // closed only after the join, so the thread never uses a descriptor number that has been given
  // to something else.
  ~Impostor() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes accept
    thread_.join();
    ::close(fd_);
  }

 private:
  void serve() {
    const std::string body = R"({"ok":true,"seq":0})";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // Clients are served one at a time. A socket handed over by RangeHold may still queue
    // connections from earlier probes; those are answered first, and send_all copes with clients
    // that have already left.
    for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0; ::close(client)) {
      std::string request;
      char buf[1024];
      pollfd p{client, POLLIN, 0};
      // The request is read up to its blank line before replying, because closing a socket with
      // unread data can reset the connection and lose the reply. A client silent for 5 seconds is
      // answered anyway.
      while (request.find("\r\n\r\n") == std::string::npos && ::poll(&p, 1, 5000) == 1) {
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      send_all(client, reply);
    }
  }
  int fd_;
  std::thread thread_;
};

struct Timed {
  Finished run;
  std::chrono::milliseconds took;
};

// The measured time includes starting the process, so two results should be compared by their
// difference.
Timed timed(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  Finished run = run_program(args);
  return {run, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

// The two trailing spaces end the port number, so a longer number that begins with the same digits
// does not match.
std::string toggled_via(int port) { return "toggled axes=off via :" + std::to_string(port) + "  "; }

// The viewers own the running processes, which end when this is destroyed; ports holds what their
// ready lines reported.
struct Previews {
  std::vector<std::unique_ptr<Viewer>> viewers;
  std::set<int> ports;
};

// Lets `ports` go and starts one preview for each at the same moment. A
// preview of another test may take a released port first; the step is then
// tried again once that port is back.
Previews previews_on(RangeHold& hold, const std::set<int>& ports, const std::vector<std::string>& args) {
  // Each requested port must be held on entry. On success the ports belong to the previews and are
  // not held again here, so callers take them back once the previews have ended.
  Previews started;
  for (int attempt = 0; attempt < 5; ++attempt) {
    for (int port : ports) hold.release(port);
    started.viewers = std::vector<std::unique_ptr<Viewer>>(ports.size());
    std::vector<std::thread> threads;
    // Each thread fills its own element, and the vector is not resized while they run, so no lock
    // is needed.
    for (auto& viewer : started.viewers) threads.emplace_back([&viewer, &args] { viewer = std::make_unique<Viewer>(args); });
    for (std::thread& t : threads) t.join();
    started.ports.clear();
    for (const auto& viewer : started.viewers) started.ports.insert(viewer->port());
    // Compared as sets, because which preview gets which port is left open. A preview that
    // reported no port counts as 0 and makes the attempt fail.
    if (started.ports == ports) return started;
    // The previews must be ended before their ports are taken back, or take would wait for
    // listeners that this process itself keeps alive.
    started.viewers.clear();
    for (int port : ports) hold.take(port);
  }
  return started;
}

// One test, so that its steps never run beside each other: they all need
// the fixed ports.
TEST(PortRange, previews_take_the_first_free_port_and_toggle_scans_for_them) {
  RangeHold hold;
  if (hold.busy() != 0) GTEST_SKIP() << "port " << hold.busy() << " is busy";
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  const std::vector<std::string> view = {"view", (dir.path / "m.glb").string(), "--no-tab"};
  // These overrides last for the whole test and are inherited by each program started below, so a
  // toggle that sent its requests through the proxy would fail.
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const auto& [name, value] : DEAD_PROXY) env.push_back(std::make_unique<ScopedEnv>(name, value));

  {
    SCOPED_TRACE("every port of the range taken: the scan finds nothing, view takes a port the system picks");
    // All 21 ports accept the connection but stay silent, so the scan has to give up on them
    // without an answer.
    const Finished scan = run_program({"toggle", "axes", "off"});
    EXPECT_EQ(scan.status, 2);
    EXPECT_EQ(scan.err, "ERROR: no running qorin-vistel found on ports 8780-8800\nHint: pass --port <PORT> explicitly\n");
    Viewer outside(view);
    EXPECT_TRUE(outside.port() > 0 && (outside.port() < FIRST_PORT || outside.port() > LAST_PORT)) << outside.port();
  }
  {
    SCOPED_TRACE("a preview started without --port is found by a toggle without --port, past a dead proxy");
    // With only 8780 released, it is the one port of the range that the preview can get. The
    // preview ends with this block, which is what lets the take after it succeed.
    const Previews preview = previews_on(hold, {8780}, view);
    ASSERT_EQ(preview.ports, std::set<int>{8780}) << preview.viewers[0]->ready_line() << preview.viewers[0]->err();
    const Finished run = run_program({"toggle", "axes", "off"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(toggled_via(8780)), std::string::npos) << run.out;
  }
  ASSERT_TRUE(hold.take(8780));
  {
    SCOPED_TRACE("a listener on 8780 that never answers costs the scan one probe time limit");
    // 8780 is held and silent again, and 8781 is the only free port of the range; the preview is
    // expected there even with --port 0.
    const Previews preview = previews_on(hold, {8781}, {"view", (dir.path / "m.glb").string(), "--no-tab", "--port", "0"});
    ASSERT_EQ(preview.ports, std::set<int>{8781}) << preview.viewers[0]->ready_line() << preview.viewers[0]->err();
    // The direct run gives the cost of process start and request, which is subtracted from the
    // scan. Waiting for the 20 silent ports one after another would add 20 x 120 = 2400 ms and
    // break the bound of 1000.
    const Timed direct = timed({"toggle", "axes", "off", "--port", "8781"});
    const Timed scan = timed({"toggle", "axes", "off"});
    EXPECT_NE(scan.run.out.find(toggled_via(8781)), std::string::npos) << scan.run.out << scan.run.err;
    // The probe limit is 120 ms; the rest is room for a busy machine.
    EXPECT_LT((scan.took - direct.took).count(), 1000) << "scan " << scan.took.count() << " ms, direct "
                                                       << direct.took.count() << " ms";

    SCOPED_TRACE("an impostor on 8780 whose /api/state lacks the toggles is passed over");
    // The socket is passed on while listening, so there is no gap in which another process could
    // grab 8780. The impostor closes it at the end of the block, before 8780 is taken again.
    Impostor impostor(hold.hand_over(8780));
    const Finished past = run_program({"toggle", "axes", "off"});
    EXPECT_NE(past.out.find(toggled_via(8781)), std::string::npos) << past.out << past.err;
  }
  {
    SCOPED_TRACE("two previews started at once take two ports");
    ASSERT_TRUE(hold.take(8780));
    ASSERT_TRUE(hold.take(8781));
    // With 8780 held, both previews start towards 8781; the one that loses the race must move on
    // to 8782.
    const Previews both = previews_on(hold, {8781, 8782}, view);
    EXPECT_EQ(both.ports, (std::set<int>{8781, 8782}));
  }
  {
    SCOPED_TRACE("list shows each preview with its file and page; --file reaches the preview of a file; stop ends what it names");
    ASSERT_TRUE(hold.take(8781));
    ASSERT_TRUE(hold.take(8782));
    write_text(dir.path / "d.svg", "<svg/>");
    const std::string model = (dir.path / "m.glb").string(), drawing = (dir.path / "d.svg").string();
    // Started one after the other, unlike the pair above, so that it is certain which file is on
    // which port.
    const Previews first = previews_on(hold, {8780}, view);
    const Previews second = previews_on(hold, {8781}, {"view", drawing, "--no-tab"});
    ASSERT_EQ(first.ports, std::set<int>{8780});
    ASSERT_EQ(second.ports, std::set<int>{8781});
    Viewer& model_preview = *first.viewers[0];
    Viewer& drawing_preview = *second.viewers[0];
    // Only the request itself matters, so its reply is ignored. It makes the difference between
    // the two pageOpen values checked below, and http has closed the connection by the time list
    // runs.
    http(8781, "GET", "/api/events");  // a page shows the drawing

    const Finished listed = run_program({"list", "--json"});
    // With exceptions off, invalid JSON gives a value that is not an array, so the assertion below
    // fails and shows the raw output.
    const nlohmann::json previews = nlohmann::json::parse(listed.out, nullptr, false);
    // Exactly two entries can be expected because the other 19 ports are still held, which keeps
    // previews of other tests out. The checks below rely on the entries being in port order.
    ASSERT_TRUE(previews.is_array() && previews.size() == 2) << listed.out << listed.err;
    EXPECT_EQ(previews[0]["port"], 8780);
    EXPECT_EQ(previews[0]["pid"], model_preview.pid());
    EXPECT_EQ(previews[0]["file"], model);
    EXPECT_EQ(previews[0]["pageOpen"], false);
    EXPECT_EQ(previews[1]["port"], 8781);
    EXPECT_EQ(previews[1]["file"], drawing);
    EXPECT_EQ(previews[1]["pageOpen"], true);
    const std::string text = run_program({"list"}).out;
    EXPECT_NE(text.find("8780  " + std::to_string(model_preview.pid())), std::string::npos) << text;
    EXPECT_NE(text.find(" open  " + drawing + "\n"), std::string::npos) << text;

    const Finished toggled = run_program({"toggle", "axes", "off", "--file", drawing});
    EXPECT_NE(toggled.out.find(toggled_via(8781)), std::string::npos) << toggled.out << toggled.err;
    const Finished unknown = run_program({"toggle", "axes", "off", "--file", "/no/such.glb"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "ERROR: no running qorin-vistel on ports 8780-8800 shows /no/such.glb\n"
                           "Hint: `qorin-vistel list` shows what runs; pass --port <PORT> for a preview on another port\n");

    // With two previews running, a bare stop must refuse and end neither; the steps after it need
    // both alive.
    const Finished which = run_program({"stop"});
    EXPECT_EQ(which.status, 2);
    EXPECT_EQ(which.err, "ERROR: 2 previews are running on ports 8780-8800\n"
                         "Hint: say which with --port <PORT> or --file <FILE>, or stop them all with --all\n");
    const Finished by_file = run_program({"stop", "--file", model});
    EXPECT_EQ(by_file.status, 0) << by_file.err;
    // -1 stands for an end by signal, not by exit. wait also reaps the process and clears the pid,
    // so the destructor leaves it alone.
    EXPECT_EQ(model_preview.wait(), -1) << "ended by the stop's signal";
    EXPECT_EQ(http(8781, "GET", "/api/health").status, 200) << "the other preview runs on";
    const Finished all = run_program({"stop", "--all"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(drawing_preview.wait(), -1);
    // Other tests running beside this one may start previews of their own in the range meanwhile.
    const std::string left = run_program({"list", "--json"}).out;
    // Looks for this test's own directory, whose name is unique and part of both file paths,
    // instead of expecting an empty list.
    EXPECT_EQ(left.find(dir.path.string()), std::string::npos) << left;
  }
}

}  // namespace
}  // namespace qv::test
