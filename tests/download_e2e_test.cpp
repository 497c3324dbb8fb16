// Downloads as a user's network shapes them: through a proxy, over TLS,
// and broken off in the middle of the body.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "platform/process.h"
#include "support.h"

namespace qv::test {
namespace {

// Exercises the program's downloads from outside: each test starts a server or a bare socket on
// loopback, runs the program on a URL, and judges it by its exit status, its error text and the
// files it leaves. Environment guards are set up before the program starts, because it takes its
// proxy, TMPDIR and time limit from there. Tests that share the ordinary temporary directory put
// the process id in the file name, so that they find only their own files. Those with a TMPDIR of
// their own can use fixed names.
std::string unique_name(const std::string& tag) {
  return "qv-" + tag + "-" + std::to_string(::getpid());
}

TEST(Downloads, go_through_the_proxy_named_in_the_environment) {
  httplib::Server proxy;
  std::string seen_target;
  proxy.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    seen_target = req.target;
    res.set_content("via proxy", "application/octet-stream");
  });
  Serving serving(proxy);
  ScopedEnv http_proxy("http_proxy", "http://127.0.0.1:" + std::to_string(serving.port));
  // An inherited no_proxy could exempt the host and send the request past the proxy, so the
  // variable is unset.
  ScopedEnv no_proxy("no_proxy", std::nullopt);
  const std::string name = unique_name("proxy");
  // The .invalid top-level domain is reserved and never resolves, so an answer can only have come
  // through the proxy.
  const std::string url = "http://models.example.invalid/" + name + ".glb";
  Viewer viewer({"view", url, "--no-tab"});
  ASSERT_GT(viewer.port(), 0) << viewer.err();
  // A client asks a proxy for the absolute URL, not just the path, so the target seen must equal
  // the whole URL.
  EXPECT_EQ(seen_target, url);
  EXPECT_EQ(read_text(local_path_of(viewer.port())), "via proxy");
  for (const fs::path& written : downloads_of(name)) fs::remove(written);
}

TEST(Downloads, refuse_a_server_whose_certificate_is_not_trusted) {
  TempDir dir;
  const std::string key = (dir.path / "key.pem").string(), cert = (dir.path / "cert.pem").string();
  // Makes a throwaway self-signed certificate, which no trust store vouches for. -nodes leaves the
  // key unencrypted, so the server can load it without a passphrase.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                         key + " -out " + cert + " >/dev/null 2>&1").c_str()), 0);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  Serving serving(tls);
  const std::string url = "https://127.0.0.1:" + std::to_string(serving.port) + "/" + unique_name("tls") + ".glb";
  const Finished run = run_program({"view", url, "--no-tab"});
  EXPECT_EQ(run.status, 4);
  // rfind with position 0 matches only at the start, so this is a prefix test; the wording after
  // the prefix is checked only for the word "certificate".
  EXPECT_EQ(run.err.rfind("ERROR: view failed: fetch " + url + ": ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("certificate"), std::string::npos) << run.err;
}

TEST(Downloads, report_a_body_cut_short_as_a_read_failure_and_write_nothing) {
  const Listener listener = listen_loopback();
  // accept blocks until the program connects, while run_program blocks until the program ends, so
  // the origin needs a thread of its own.
  std::thread origin([&listener] {
    const int client = ::accept(listener.fd, nullptr, nullptr);
    char buf[4096];
    (void)::recv(client, buf, sizeof buf, 0);
    // Promises 1000 bytes and sends 13; the close that follows ends the body early.
    send_all(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a little");
    ::close(client);
  });
  const std::string name = unique_name("short");
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port) + "/" + name + ".glb";
  const Finished run = run_program({"view", url, "--no-tab"});
  // The thread uses the listener's descriptor and refers to a local, so it is joined before the
  // descriptor is closed.
  origin.join();
  ::close(listener.fd);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err.rfind("ERROR: view failed: read body: ", 0), 0u) << run.err;
  EXPECT_TRUE(downloads_of(name).empty());
}

// An origin that sends `body` for every path.
struct ModelOrigin {
  httplib::Server server;
  std::string body;
  explicit ModelOrigin(std::string sent) : body(std::move(sent)) {
    // The handler reads body through this, so a ModelOrigin must stay in place and outlive the
    // Serving that runs its server; the tests declare it first for that reason.
    server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
  }
};

// Downloads go below a TMPDIR of the test's own, so what a run leaves is seen.
struct PrivateTmp {
  TempDir dir;
  // Must stay below dir: members are initialised in order of declaration, and this one reads
  // dir.path. Destruction runs in reverse, so the guard ends before the directory does.
  ScopedEnv tmpdir{"TMPDIR", dir.path.string()};
};

// A presigned URL's query used to become the file name: "File name too
// long" after the whole download, and the token readable by anyone in /tmp.
TEST(Downloads, are_named_after_the_path_alone_below_tmpdir_and_private_to_the_user) {
  PrivateTmp tmp;
  ModelOrigin origin("glTF model bytes");
  Serving serving(origin.server);
  // The 300 filler characters alone exceed the 255 bytes Linux file systems commonly allow in a
  // name, so a name that included the query could not be created.
  const std::string query = "?X-Amz-Credential=" + std::string(300, 'c') + "&token=s3cr3t";
  const std::string url = "http://127.0.0.1:" + std::to_string(serving.port) + "/files/board.glb" + query;
  Viewer viewer({"view", url, "--no-tab"});
  ASSERT_GT(viewer.port(), 0) << viewer.err();
  const std::vector<fs::path> written = downloads_of("board");
  ASSERT_EQ(written.size(), 1u) << "below TMPDIR";
  EXPECT_EQ(written[0].string().find("s3cr3t"), std::string::npos);
  EXPECT_EQ(read_text(written[0]), "glTF model bytes");
  struct stat info {};
  ASSERT_EQ(::stat(written[0].c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string manifest = http(viewer.port(), "GET", "/api/manifest").body;
  EXPECT_NE(manifest.find(R"("title":"board.glb")"), std::string::npos) << manifest;
}

// The file used to stay in /tmp for ever after the preview ended.
TEST(Downloads, are_removed_when_the_preview_ends_by_interrupt_termination_or_stop) {
  PrivateTmp tmp;
  ModelOrigin origin("a downloaded model");
  Serving serving(origin.server);
  const std::string url = "http://127.0.0.1:" + std::to_string(serving.port) + "/ends.glb";
  struct Case {
    const char* how;
    int signal;  // 0: `qorin-vistel stop --port`
    bool detached;
  };
  for (const Case c : {Case{"Ctrl-C", SIGINT, false}, Case{"SIGTERM", SIGTERM, false}, Case{"hang-up", SIGHUP, false},
                       Case{"stop", 0, false}, Case{"stop of a detached preview", 0, true}}) {
    long pid = 0;
    int port = 0;
    std::unique_ptr<Viewer> viewer;
    if (c.detached) {
      // With --detach the started command exits while the preview goes on, so the pid and port
      // come from its JSON output instead of a Viewer.
      const Finished started = run_program({"view", url, "--no-tab", "--detach", "--json"});
      ASSERT_EQ(started.status, 0) << started.err;
      const nlohmann::json ready = nlohmann::json::parse(started.out);
      pid = ready["pid"].get<long>();
      port = ready["port"].get<int>();
    } else {
      viewer = std::make_unique<Viewer>(std::vector<std::string>{"view", url, "--no-tab", "--port", "0"});
      ASSERT_GT(viewer->port(), 0) << viewer->err();
      pid = viewer->pid();
      port = viewer->port();
    }
    ASSERT_EQ(downloads_of("ends").size(), 1u) << c.how;
    if (c.signal != 0) {
      ::kill(static_cast<pid_t>(pid), c.signal);
      // kill only sends the signal; the file can be expected gone only once the process has ended.
      viewer->wait();
    } else {
      const Finished stop = run_program({"stop", "--port", std::to_string(port)});
      EXPECT_EQ(stop.status, 0) << c.how << ": " << stop.err;
      // A detached preview has no Viewer to wait on, so there the file must already be gone when
      // stop returns.
      if (viewer) viewer->wait();
    }
    EXPECT_TRUE(downloads_of("ends").empty()) << c.how;
    // All cases share one URL and directory; clearing leftovers keeps one failed case from
    // upsetting the next one's count of exactly 1.
    for (const fs::path& left : downloads_of("ends")) fs::remove(left);
  }
  // A preview that never starts serving (its port is taken) leaves nothing either.
  const Listener busy = listen_loopback();
  const Finished refused = run_program({"view", url, "--no-tab", "--port", std::to_string(busy.port)});
  ::close(busy.fd);
  EXPECT_EQ(refused.status, 4) << refused.err;
  EXPECT_TRUE(downloads_of("ends").empty());
}

// `snapshot OUT URL` and the MCP tools used to wait for ever on a server
// that never answers; they now share the download of `view`.
TEST(Downloads, that_receive_nothing_for_the_time_limit_fail_alike_in_view_snapshot_and_mcp) {
  PrivateTmp tmp;
  ScopedEnv limit("QV_TEST_DOWNLOAD_TIME_LIMIT_MS", "1000");
  // Nothing ever accepts here, yet the kernel completes the connection from the listen backlog, so
  // the program connects and then waits for an answer.
  const Listener silent = listen_loopback();
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/silent.glb";
  // The limit of 1000 ms set above appears in the message as 1 s.
  const std::string why = "fetch " + url + ": nothing received for 1 s; gave up";
  const fs::path out = tmp.dir.path / "out.png";

  const Finished view = run_program({"view", url, "--no-tab"});
  EXPECT_EQ(view.status, 4);
  EXPECT_EQ(view.err, "ERROR: view failed: " + why + "\n");

  const Finished snapshot = run_program({"snapshot", out.string(), url});
  EXPECT_EQ(snapshot.status, 2);
  EXPECT_EQ(snapshot.err, "ERROR: snapshot failed: " + why + "\n");

  // The server answers the call and stays at work: a later call is answered too.
  const std::string lines =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"snapshot","arguments":{"file":")" + url + R"("}}})" "\n";
  const fs::path replies = tmp.dir.path / "replies";
  write_text(tmp.dir.path / "lines", lines);
  write_text(tmp.dir.path / "ping", R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n");
  // Builds a shell loop that polls the replies file until an id shows up: for "2" it greps for
  // "id":2 with the comma after it, so 20 would not match. Errors are dropped because the file may
  // not exist yet.
  const auto until_answered = [&replies](const std::string& id) {
    return "until grep -q '\"id\":" + id + ",' '" + replies.string() + "' 2>/dev/null; do sleep 0.05; done; ";
  };
  // The braces hold the server's input open: the ping goes in only after call 2 is answered, and
  // end of input comes only after reply 3.
  const std::string script = "{ cat '" + (tmp.dir.path / "lines").string() + "'; " + until_answered("2") + "cat '" +
                             (tmp.dir.path / "ping").string() + "'; " + until_answered("3") + "} | '" + QV_BINARY +
                             "' mcp > '" + replies.string() + "'";
  // The polling loops have no limit of their own; the 30 second deadline bounds them if a reply
  // never comes.
  const Result<ProcessOutcome> mcp = run_process("/bin/sh", {"-c", script}, std::chrono::steady_clock::now() + std::chrono::seconds(30));
  ASSERT_TRUE(mcp) << mcp.error();
  const std::string answered = read_text(replies);
  EXPECT_NE(answered.find(R"("id":2)"), std::string::npos) << answered;
  EXPECT_NE(answered.find("nothing received for 1 s; gave up"), std::string::npos) << answered;
  EXPECT_NE(answered.find(R"("isError":true)"), std::string::npos) << answered;
  // Matched as text, so the key order counts: id comes before jsonrpc.
  EXPECT_NE(answered.find(R"({"id":3,"jsonrpc":"2.0","result":{}})"), std::string::npos) << answered;
  EXPECT_TRUE(downloads_of("silent").empty());
  ::close(silent.fd);
}

}  // namespace
}  // namespace qv::test
