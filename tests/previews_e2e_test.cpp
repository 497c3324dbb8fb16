// Previews a script starts and stops: `view --detach --json`, `stop`, and
// what `stop` refuses to signal. `list` and `--file` need the fixed port
// range and are checked with it (toggle_cli_e2e_test.cpp).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support.h"

namespace qv::test {
namespace {

int free_port() {
  const Listener listener = listen_loopback();
  ::close(listener.fd);
  return listener.port;
}

// A detached preview outlives the command that started it: one a failing
// test leaves behind is ended here.
struct Reaper {
  long pid = 0;
  ~Reaper() {
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
};

bool running(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  return stat >> id >> name >> state && state != "Z";  // a zombie has ended
}

TEST(DetachedPreview, returns_at_once_with_its_ready_line_as_json_and_is_ended_by_stop) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  const int port = free_port();
  ScopedEnv proxy("VSCODE_PROXY_URI", std::nullopt);
  // Were the preview to keep the command's standard output, this would
  // wait as long as the preview runs.
  const Finished started =
      run_program({"view", (dir.path / "m.glb").string(), "--no-tab", "--detach", "--json", "--port", std::to_string(port)});
  ASSERT_EQ(started.status, 0) << started.err;
  const nlohmann::json ready = nlohmann::json::parse(started.out, nullptr, false);
  ASSERT_TRUE(ready.is_object()) << started.out;
  Reaper reaper{ready.value("pid", 0L)};
  EXPECT_EQ(started.out, nlohmann::json({{"file", (dir.path / "m.glb").string()},
                                         {"pid", reaper.pid},
                                         {"port", port},
                                         {"url", "http://127.0.0.1:" + std::to_string(port) + "/"}})
                                 .dump() + "\n");
  EXPECT_TRUE(running(reaper.pid));
  const nlohmann::json health = nlohmann::json::parse(http(port, "GET", "/api/health").body, nullptr, false);
  EXPECT_EQ(health.value("pid", 0L), reaper.pid);
  EXPECT_EQ(health.value("pageOpen", true), false);
  EXPECT_EQ(http(port, "GET", "/model.glb").body, "m");

  const Finished stopped = run_program({"stop", "--port", std::to_string(port)});
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_EQ(stopped.out, "OK: stopped the preview of " + (dir.path / "m.glb").string() + " on :" +
                             std::to_string(port) + " (pid " + std::to_string(reaper.pid) + ")\n");
  const int still = connect_loopback(port);
  EXPECT_LT(still, 0) << "still listening";
  if (still >= 0) ::close(still);
  EXPECT_FALSE(eventually([&] { return running(reaper.pid); }, [](bool alive) { return !alive; }));

  const Finished again = run_program({"stop", "--port", std::to_string(port)});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "ERROR: no running qorin-vistel answers on port " + std::to_string(port) + "\n");
}

// Anything may listen on a port and claim a pid; only a qorin-vistel
// process is ever signalled.
TEST(StopCommand, signals_no_process_but_a_qorin_vistel_one) {
  httplib::Server impostor;
  const long own_pid = ::getpid();
  impostor.Get("/api/health", [own_pid](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json({{"file", "/tmp/m.glb"}, {"pid", own_pid}}).dump(), "application/json");
  });
  Serving serving(impostor);
  const Finished run = run_program({"stop", "--port", std::to_string(serving.port)});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "ERROR: what answers on :" + std::to_string(serving.port) + " (pid " + std::to_string(own_pid) +
                         ") is not a qorin-vistel process\n");
}

}  // namespace
}  // namespace qv::test
