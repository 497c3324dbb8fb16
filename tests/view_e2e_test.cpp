// `qorin-vistel view` end to end: announcing, binding, the tab, downloads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support.h"

namespace qv::test {
namespace {

// The content is a placeholder, not a real model. A name may contain a subdirectory; the reveal
// test creates that directory before calling this.
fs::path model_in(const TempDir& dir, const std::string& name = "model.glb") {
  write_text(dir.path / name, "glb");
  return dir.path / name;
}

// A directory of stand-in tools, put first on PATH for one test.
struct Tools {
  // dir must stay ahead of path: members are initialised in declaration order, and path is built
  // from dir.path.
  TempDir dir;
  ScopedEnv path;
  Tools() : path("PATH", dir.path.string() + ":" + std::getenv("PATH")) {}
  fs::path log() const { return dir.path / "calls"; }
};

// Records each call's arguments, one per line, then acts as `script` says.
void stand_in(const Tools& tools, const std::string& name, const std::string& script) {
  write_script(tools.dir.path, name,
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + tools.log().string() + "'; done\n"
               "echo --- >> '" + tools.log().string() + "'\n" + script);
}

TEST(ViewCommand, announces_the_page_url_in_cyan_and_serves_on_loopback) {
  TempDir dir;
  // A value inherited from the environment would replace the loopback URL expected below.
  ScopedEnv proxy("VSCODE_PROXY_URI", std::nullopt);
  Viewer viewer({"view", model_in(dir).string(), "--no-tab"});
  ASSERT_GT(viewer.port(), 0);
  EXPECT_EQ(viewer.ready_line(), "OK: vistel ready at \x1b[36mhttp://127.0.0.1:" +
                                     std::to_string(viewer.port()) + "/\x1b[0m  (Ctrl-C to stop)");
  EXPECT_EQ(http(viewer.port(), "GET", "/api/state").status, 200);
}

TEST(ViewCommand, listens_on_127_0_0_1_alone) {
  TempDir dir;
  Viewer viewer({"view", model_in(dir).string(), "--no-tab"});
  ASSERT_GT(viewer.port(), 0);
  // 127.0.0.2 is loopback too: a server bound to every address would answer there.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in other{};
  other.sin_family = AF_INET;
  other.sin_port = htons(static_cast<uint16_t>(viewer.port()));
  other.sin_addr.s_addr = htonl(0x7f000002);
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&other), sizeof other), 0);
  ::close(fd);
}

TEST(ViewCommand, fills_the_proxy_template_into_the_announced_url) {
  TempDir dir;
  // The expected URLs contain the port, so it must be known before a viewer starts. The probe
  // takes a free port, notes its number and closes it for the viewers to use.
  const Listener probe = listen_loopback();
  ::close(probe.fd);
  const int port = probe.port;
  const std::string p = std::to_string(port);
  // Each {{port}} in the template is filled in, not just the first. An empty variable differs from
  // an unset one: empty announces an empty URL, unset falls back to the loopback address.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"https://ws.example/proxy/{{port}}/?p={{port}}", "https://ws.example/proxy/" + p + "/?p=" + p},
      {"", ""},
      {std::nullopt, "http://127.0.0.1:" + p + "/"},
  };
  for (const auto& [env, url] : cases) {
    ScopedEnv proxy("VSCODE_PROXY_URI", env);
    // The viewer is destroyed at the end of each round, which frees the port for the next case.
    Viewer viewer({"view", model_in(dir).string(), "--no-tab", "--port", p});
    EXPECT_EQ(viewer.ready_line(), "OK: vistel ready at \x1b[36m" + url + "\x1b[0m  (Ctrl-C to stop)");
  }
}

TEST(ViewCommand, fails_with_the_bind_message_when_the_port_is_taken) {
  TempDir dir;
  // first must stay alive until the second run has finished, because it is what holds the port.
  Viewer first({"view", model_in(dir).string(), "--no-tab"});
  const std::string port = std::to_string(first.port());
  const Finished second = run_program({"view", model_in(dir).string(), "--no-tab", "--port", port});
  EXPECT_EQ(second.status, 4);
  // Empty standard output shows that the ready line is not printed before the bind has succeeded.
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "ERROR: bind 127.0.0.1:" + port + ": Address already in use (os error 98)\n");
}

TEST(ViewCommand, refuses_a_directory_and_a_dangling_link_before_announcing_anything) {
  TempDir dir;
  fs::create_directory(dir.path / "assets.glb");
  // The link has an accepted extension but leads to a directory. The check therefore has to follow
  // links, while the message names the path as given, not the link's target.
  fs::create_directory_symlink(dir.path / "assets.glb", dir.path / "linked.svg");
  for (const std::string name : {"assets.glb", "linked.svg"}) {
    const std::string path = (dir.path / name).string();
    const Finished run = run_program({"view", path, "--no-tab"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ERROR: view failed: " + path + " is a directory, not a .glb or .svg file\n");
  }
  // A link whose target does not exist is reported as a missing source, not as a wrong kind of
  // file.
  fs::create_symlink(dir.path / "gone.glb", dir.path / "dangling.glb");
  const Finished run = run_program({"view", (dir.path / "dangling.glb").string(), "--no-tab"});
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("source not found: "), std::string::npos);
}

// A FIFO blocked every request for the file, and /dev/zero never ended.
TEST(ViewCommand, refuses_what_is_not_a_regular_file_before_announcing_anything) {
  TempDir dir;
  // Opening a FIFO for reading blocks until something opens it for writing, and nothing does here.
  // The refusal must therefore come from looking at the file's type, not from reading it.
  ASSERT_EQ(::mkfifo((dir.path / "pipe.glb").c_str(), 0600), 0);
  // Going through a link shows that the type of the target is what counts, and gives the device an
  // accepted extension.
  fs::create_symlink("/dev/zero", dir.path / "zero.glb");
  for (const std::string name : {"pipe.glb", "zero.glb"}) {
    const std::string path = (dir.path / name).string();
    const Finished run = run_program({"view", path, "--no-tab"});
    EXPECT_EQ(run.status, 4) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err, "ERROR: view failed: " + path + " is not a regular file (a FIFO, a device or a socket)\n");
  }
}

TEST(ViewCommand, leaves_the_colour_out_of_the_ready_line_under_no_color) {
  TempDir dir;
  ScopedEnv proxy("VSCODE_PROXY_URI", std::nullopt);
  // Only a non-empty NO_COLOR turns the colour off; an empty value behaves like an unset one. The
  // {} marks where the port goes.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"1", "OK: vistel ready at http://127.0.0.1:{}/  (Ctrl-C to stop)"},
      {"", "OK: vistel ready at \x1b[36mhttp://127.0.0.1:{}/\x1b[0m  (Ctrl-C to stop)"},
      {std::nullopt, "OK: vistel ready at \x1b[36mhttp://127.0.0.1:{}/\x1b[0m  (Ctrl-C to stop)"},
  };
  for (const auto& [no_color, line] : cases) {
    ScopedEnv env("NO_COLOR", no_color);
    Viewer viewer({"view", model_in(dir).string(), "--no-tab", "--port", "0"});
    std::string expected = line;
    // Port 0 lets the system choose a free port, so the expected line can be completed only once
    // the viewer is running.
    expected.replace(expected.find("{}"), 2, std::to_string(viewer.port()));
    EXPECT_EQ(viewer.ready_line(), expected) << no_color.value_or("(unset)");
  }
}

TEST(TabOpener, is_asked_for_a_tab_with_the_label_url_and_icon) {
  Tools tools;
  // The listing call has `tabs` as its third argument and gets JSON with the panel id p2. Any
  // other call prints nothing, and both kinds exit with 0. Finding p2 among the add-tab arguments
  // below shows that the id was taken from the listing.
  stand_in(tools, "qorin-cli",
           "[ \"$3\" = tabs ] && echo '{\"tabs\":[{\"panelId\":\"p2\",\"panelType\":\"x\"}]}'\nexit 0\n");
  TempDir dir;
  ScopedEnv proxy("VSCODE_PROXY_URI", std::nullopt);
  Viewer viewer({"view", model_in(dir, "a-very-long-model-name-for-the-tab-label.glb").string()});
  ASSERT_GT(viewer.port(), 0);
  EXPECT_EQ(http(viewer.port(), "GET", "/api/state").status, 200);
  const std::string url = "http://127.0.0.1:" + std::to_string(viewer.port()) + "/";
  // The tab opens beside serving: wait for the second call to be logged whole.
  const std::string calls = eventually([&] { return read_text(tools.log()); },
                                       [](const std::string& log) { return log.find("--display-icon\n") != std::string::npos; });
  // The text up to and including the first "---" line is the first call; adding 4 keeps the
  // separator and its newline.
  EXPECT_EQ(calls.substr(0, calls.find("---\n") + 4), "corvane\nworkspace\ntabs\n---\n");
  // The 44-character file name loses its first 7 characters, "a-very-", and an ellipsis stands in
  // for them. Cutting at the front keeps the end of the name and its extension visible. The bytes
  // \xE2\x80\xA6 are the ellipsis in UTF-8.
  EXPECT_NE(calls.find("add-tab\n--panel-id\np2\n--panel-type\nqorin/a1b2c3d4-0031-4000-a000-000000000031\n"
                       "--display-name\nvistel — \xE2\x80\xA6" "long-model-name-for-the-tab-label.glb\n--initial-state\n"),
            std::string::npos)
      << calls;
  // The url handed to the tab is the one built from the port in use, and it closes the initial
  // state. Only the beginning of the icon data is compared.
  EXPECT_NE(calls.find(R"("url":")" + url + "\"}\n--display-icon\ndata:image/svg+xml;base64,PHN2Zy"),
            std::string::npos)
      << calls;
  EXPECT_EQ(viewer.err(), "");
}

TEST(TabOpener, failing_is_a_warning_with_a_hint_and_serving_goes_on) {
  Tools tools;
  // The listing call is the first to be made, so it is the one that fails, and the warning quotes
  // what the tool wrote to standard error. The blank line before the hint includes the newline
  // that echo added.
  stand_in(tools, "qorin-cli", "echo 'no workspace' >&2\nexit 3\n");
  TempDir dir;
  Viewer viewer({"view", model_in(dir).string()});
  EXPECT_EQ(http(viewer.port(), "GET", "/api/state").status, 200);
  // The hint is the last part of the warning, so waiting for it means the complete text is
  // compared.
  EXPECT_EQ(eventually([&] { return viewer.err(); }, [](const std::string& err) { return err.find("Hint") != std::string::npos; }),
            "(warning) could not open Corvane tab: qorin-cli tabs failed: no workspace\n\n"
            "Hint: you can open the URL above in a browser instead.\n");
}

TEST(TabOpener, is_not_called_with_no_tab) {
  Tools tools;
  stand_in(tools, "qorin-cli", "exit 0\n");
  TempDir dir;
  Viewer viewer({"view", model_in(dir).string(), "--no-tab"});
  EXPECT_EQ(http(viewer.port(), "GET", "/api/state").status, 200);
  EXPECT_FALSE(fs::exists(tools.log()));
}

TEST(RevealRoute, runs_the_editor_bridge_for_the_previewed_file) {
  Tools tools;
  stand_in(tools, "qorin-vscode", "printf revealed\nexit 0\n");
  TempDir home;
  // HOME points at the temporary directory, which puts the model below the home directory for this
  // viewer.
  ScopedEnv home_env("HOME", home.path.string());
  fs::create_directory(home.path / "project");
  const fs::path model = model_in(home, "project/board.glb");
  Viewer viewer({"view", model.string(), "--no-tab"});
  // The query string must not keep the request from reaching the route, nor show up in the log
  // line.
  const HttpResult reply = http(viewer.port(), "POST", "/api/reveal?ignored=1");
  // The reply, the tool's argument and the log all carry the resolved path. Comparing with the
  // unresolved one would fail wherever the temporary directory is reached through a link.
  const std::string target = fs::canonical(model).string();
  EXPECT_EQ(reply.body, R"({"ok":true,"path":")" + target + R"("})");
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(read_text(tools.log()), "reveal\n" + target + "\n---\n");
  EXPECT_EQ(viewer.err(), "[reveal] POST /api/reveal → qorin-vscode reveal " + target +
                              "\n[reveal]   ok (8 stdout bytes)\n");
}

// A local origin for downloads, on an ephemeral port.
struct Origin {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  explicit Origin(std::string body) {
    server.Get("/files/(.*)", [body](const httplib::Request& req, httplib::Response& res) {
      // matches[1] is the part of the path after /files/. Only this one name gives a 404; every
      // other name gets the same body.
      if (req.matches[1] == "missing.glb") {
        res.status = 404;
        res.set_content("nope", "text/plain");
        return;
      }
      res.set_content(body, "application/octet-stream");
    });
    // Binding happens in the constructor, before the thread starts, so port is already set when a
    // test calls url(). Only the serving loop runs on the thread.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~Origin() {
    // stop() has to come before join(): the thread returns only when the serving loop ends.
    // Destroying the thread object without joining it would terminate the program.
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

TEST(Downloads, write_the_body_to_a_temporary_file_of_their_own_and_serve_it) {
  // The length 6 is passed explicitly because a plain C string would end at the first zero byte.
  // The 16-byte body thus shows that zero bytes survive both the download and the serving.
  const std::string body = std::string("glTF\0\0", 6) + "downloaded";
  Origin origin(body);
  // The process id keeps the name apart from those of other test processes running at the same
  // time, so downloads_of finds only this test's files.
  const std::string name = "qv-test-" + std::to_string(::getpid());
  const std::string url = origin.url("/files/" + name + ".glb.glb");
  Viewer viewer({"view", url, "--no-tab"});
  ASSERT_GT(viewer.port(), 0) << viewer.err();
  const std::vector<fs::path> written = downloads_of(name);
  ASSERT_EQ(written.size(), 1u);
  const std::string temp = written[0].string();
  EXPECT_EQ(read_text(temp), body);
  EXPECT_EQ(http(viewer.port(), "GET", "/model.glb").body, body);
  // The download is served under the fixed name model.glb, while title keeps the full last part of
  // the URL, doubled extension included. localPath must be the very file found above.
  EXPECT_EQ(http(viewer.port(), "GET", "/api/manifest").body,
            R"({"applyZup":true,"contentUrl":"model.glb","kind":"glb","localPath":")" + temp +
                R"(","source":")" + url + R"(","title":")" + name + R"(.glb.glb","version":"0.1.0"})");
  // The checks since the count are EXPECTs, which do not leave the test when they fail, so this
  // clean-up still runs.
  fs::remove(temp);
}

// Both used to be written to one file: preview A then served B's model.
TEST(Downloads, of_two_urls_ending_in_the_same_name_each_serve_their_own_model) {
  // Both URLs have the same path and differ only in the port, so a file name derived from the last
  // part alone would collide.
  Origin first("the first model"), second("the second model");
  const std::string name = "qv-test-same-" + std::to_string(::getpid());
  Viewer a({"view", first.url("/files/" + name + ".glb"), "--no-tab"});
  Viewer b({"view", second.url("/files/" + name + ".glb"), "--no-tab"});
  ASSERT_GT(a.port(), 0) << a.err();
  ASSERT_GT(b.port(), 0) << b.err();
  // Both viewers are running by now, so a second download that overwrote the first would show up
  // here.
  EXPECT_EQ(http(a.port(), "GET", "/model.glb").body, "the first model");
  EXPECT_EQ(http(b.port(), "GET", "/model.glb").body, "the second model");
  EXPECT_NE(local_path_of(a.port()), local_path_of(b.port()));
  for (const fs::path& written : downloads_of(name)) fs::remove(written);
}

// A server that accepts the connection and then says nothing used to hold
// `view` silent for ever.
TEST(Downloads, that_receive_nothing_for_the_time_limit_are_given_up_with_a_clear_message) {
  // The limit is given in milliseconds and reported in seconds: 1000 becomes "1 s" in the message
  // below.
  ScopedEnv limit("QV_TEST_DOWNLOAD_TIME_LIMIT_MS", "1000");
  // Nothing here calls accept(). The system completes the connection on behalf of the listening
  // socket, so the client connects and then waits for a reply that never comes.
  const Listener silent = listen_loopback();
  const std::string name = "qv-test-silent-" + std::to_string(::getpid());
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/" + name + ".glb";
  const Finished run = run_program({"view", url, "--no-tab"});
  ::close(silent.fd);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, "ERROR: view failed: fetch " + url + ": nothing received for 1 s; gave up\n");
  // Giving up must not leave an empty or partial file behind.
  EXPECT_TRUE(downloads_of(name).empty());
}

// A forward proxy that answers every request itself and counts them.
struct ProxyStandIn {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  // Atomic because the handler runs on the server's threads while the test reads the count from
  // its own.
  std::atomic<int> requests{0};
  std::string last_target;
  explicit ProxyStandIn(std::string body) {
    // The pattern takes any target, since a client talking to a proxy sends the full URL in place
    // of a bare path.
    server.Get(".*", [this, body](const httplib::Request& req, httplib::Response& res) {
      last_target = req.target;
      ++requests;
      res.set_content(body, "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~ProxyStandIn() {
    // As in Origin, the loop must be stopped before the thread can be joined.
    server.stop();
    thread.join();
  }
};

// The proxy of a hosted workspace cannot reach this machine's loopback.
TEST(Downloads, from_a_loopback_host_never_go_through_the_proxy) {
  ProxyStandIn proxy("through the proxy");
  ScopedEnv http_proxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port));
  // Both spellings are cleared so that an exemption inherited from the environment cannot make the
  // test pass. Skipping the proxy has to be the viewer's own decision.
  ScopedEnv no_proxy("no_proxy", std::nullopt);
  ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  const std::string name = "qv-test-loopback-" + std::to_string(::getpid());
  Origin origin("straight from the origin");
  // The address and the name are tried separately, because recognising one as loopback does not
  // imply recognising the other.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string local = "http://" + host + ":" + std::to_string(origin.port) + "/files/" + name + ".glb";
    Viewer viewer({"view", local, "--no-tab"});
    ASSERT_GT(viewer.port(), 0) << viewer.err();
    // The two servers answer with different bodies, so the downloaded text tells which of them was
    // asked.
    EXPECT_EQ(read_text(local_path_of(viewer.port())), "straight from the origin") << host;
  }
  EXPECT_EQ(proxy.requests, 0);
  for (const fs::path& written : downloads_of(name)) fs::remove(written);
}

TEST(Downloads, fail_with_the_fetch_message_and_write_nothing) {
  Origin origin("x");
  const std::string missing = origin.url("/files/missing.glb");
  // This name carries no process id, so files left by an earlier run would spoil the emptiness
  // check below.
  for (const fs::path& left : downloads_of("missing")) fs::remove(left);
  const Finished not_found = run_program({"view", missing, "--no-tab"});
  EXPECT_EQ(not_found.status, 4);
  EXPECT_EQ(not_found.err, "ERROR: view failed: fetch " + missing + ": HTTP status 404 for url (" + missing + ")\n");
  EXPECT_TRUE(downloads_of("missing").empty());

  // Port 1 is expected to have no listener, so the connection itself fails, unlike the 404 above,
  // where a server did answer.
  const std::string refused = "http://127.0.0.1:1/files/x.glb";
  const Finished no_server = run_program({"view", refused, "--no-tab"});
  EXPECT_EQ(no_server.status, 4);
  // rfind with position 0 matches only at the start of the text, which makes this a prefix check.
  // The cause after the colon is left open.
  EXPECT_EQ(no_server.err.rfind("ERROR: view failed: fetch " + refused + ": ", 0), 0u) << no_server.err;
}

}  // namespace
}  // namespace qv::test
