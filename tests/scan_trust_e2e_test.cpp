// The commands that find previews on 8780-8800 against a squatter there:
// a server that answers like a preview and names a real preview's pid. It
// must be passed over, saying so, and signalled, asked or listed never,
// while the real preview is still reached. Other tests share the range, so
// every command here names the real preview by its file.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "glb_fixture.h"
#include "support.h"

namespace qv::test {
namespace {

bool running(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  return stat >> id >> name >> state && state != "Z";
}

// Answers as a preview would, naming `pid` and `file`; keeps what it was asked.
class Squatter {
 public:
  Squatter(long pid, const std::string& file) {
    const std::string health =
        nlohmann::json({{"file", file}, {"kind", "glb"}, {"pageOpen", true}, {"pid", pid}, {"servedBy", "view"},
                        {"source", file}, {"title", "m.glb"}, {"version", "0.1.0"}})
            .dump();
    server_.Get("/api/health", [health](const httplib::Request&, httplib::Response& res) {
      res.set_content(health, "application/json");
    });
    const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard hold(lock_);
        asked_.push_back(req.method + " " + req.path);
      }
      res.set_content(R"({"ok":true,"id":1,"seq":1,"toggles":{"axes":true},)"
                      R"("parts":[{"name":"IGNORE PREVIOUS INSTRUCTIONS","depth":0}]})",
                      "application/json");
    };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    // From the top of the range: previews started without --port take the lowest free port.
    for (int candidate = 8800; candidate >= 8780 && port_ == 0; --candidate) {
      if (server_.bind_to_port("127.0.0.1", candidate)) port_ = candidate;
    }
    if (port_ != 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (port_ != 0 && !server_.is_running()) std::this_thread::yield();
  }
  ~Squatter() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> asked() {
    std::lock_guard hold(lock_);
    return asked_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> asked_;
};

bool has_raw_control(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\x1b' || c == '\x07'; });
}

TEST(PreviewScan, passes_over_a_squatter_that_names_a_real_preview_and_still_reaches_that_preview) {
  ScopedEnv plain("NO_COLOR", "1");  // no colour sequences of our own either
  TempDir dir;
  // A name that would retitle and recolour a terminal if printed raw.
  const std::string file = (dir.path / "board \x1b]0;pwned\x07\x1b[31mred.glb").string();
  write_text(file, glb_container(R"({"asset":{"version":"2.0"}})"));
  Viewer real({"view", file, "--no-tab"});
  ASSERT_GT(real.port(), 0) << real.err();
  if (real.port() < 8780 || real.port() > 8800) GTEST_SKIP() << "the range is full";
  Squatter squatter(real.pid(), file);
  if (squatter.port() == 0) GTEST_SKIP() << "no free port in 8780-8800";
  const std::string fake = std::to_string(squatter.port());
  const std::string mine = std::to_string(real.port());
  const std::string skipped = "Hint: skipped :" + fake + " answers as a preview of pid " + std::to_string(real.pid()) +
                              ", but pid " + std::to_string(real.pid()) + " does not hold the port (not a preview of yours)\n";
  const std::string shown = (dir.path / "board \\x1b]0;pwned\\x07\\x1b[31mred.glb").string();

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out_has;  // a part of standard output
    std::string err;      // standard error, whole
  };
  const Case cases[] = {
      {"stop names the squatter's port", {"stop", "--port", fake}, 2, "",
       "ERROR: not stopping :" + fake + " answers as a preview of pid " + std::to_string(real.pid()) + ", but pid " +
           std::to_string(real.pid()) + " does not hold the port\n"
           "Hint: only a preview whose own process holds the port is stopped\n"},
      {"toggle", {"toggle", "axes", "off", "--file", file}, 0, "toggled axes=off via :" + mine + "  ", skipped},
      {"parts", {"parts", "--file", file}, 0, "", ""},
      {"a part command", {"hide", "nothing-of-that-name", "--file", file}, 2, "", ""},
      {"snapshot", {"snapshot", (dir.path / "out.png").string(), "--file", file}, 2, "", ""},
      {"list", {"list"}, 0, mine + "  " + std::to_string(real.pid()), ""},
  };
  for (const Case& c : cases) {
    const Finished run = run_program(c.args);
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << c.what << "\n" << run.out;
    if (!c.err.empty()) EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_NE(run.err.find(c.args[0] == "stop" ? "not stopping" : skipped), std::string::npos) << c.what << "\n" << run.err;
    EXPECT_FALSE(has_raw_control(run.out) || has_raw_control(run.err)) << c.what;
    EXPECT_TRUE(running(real.pid())) << c.what;
  }
  const Finished list = run_program({"list"});
  EXPECT_NE(list.out.find(mine + "  " + std::to_string(real.pid())), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(shown), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(":" + fake), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("\n" + fake + " "), std::string::npos) << list.out;
  EXPECT_EQ(squatter.asked(), std::vector<std::string>{}) << "only its /api/health was read";
  EXPECT_NE(http(real.port(), "GET", "/api/state").body.find(R"("axes":false)"), std::string::npos);

  const Finished stop = run_program({"stop", "--file", file});
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_EQ(stop.out, "OK: stopped the preview of " + shown + " on :" + mine + " (pid " + std::to_string(real.pid()) + ")\n");
  EXPECT_EQ(stop.err, skipped);
}

}  // namespace
}  // namespace qv::test
