// Downloads as a user's network shapes them: through a proxy, over TLS,
// and broken off in the middle of the body.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support.h"

namespace qv::test {
namespace {

// The process id keeps test runs going on at the same time apart, and the tests look for
// downloaded files by this name.
std::string unique_name(const std::string& tag) {
  return "qv-" + tag + "-" + std::to_string(::getpid());
}

TEST(Downloads, go_through_the_proxy_named_in_the_environment) {
  httplib::Server proxy;
  std::string seen_target;
  proxy.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    // A client sends a proxy the full URL in its request line, so the target is expected to equal
    // `url`. The .invalid host does not resolve, so the body can only come from here.
    seen_target = req.target;
    res.set_content("via proxy", "application/octet-stream");
  });
  Serving serving(proxy);
  ScopedEnv http_proxy("http_proxy", "http://127.0.0.1:" + std::to_string(serving.port));
  // An inherited exemption list could make the client bypass the proxy.
  ScopedEnv no_proxy("no_proxy", std::nullopt);
  const std::string name = unique_name("proxy");
  const std::string url = "http://models.example.invalid/" + name + ".glb";
  Viewer viewer({"view", url, "--no-tab"});
  ASSERT_GT(viewer.port(), 0) << viewer.err();
  EXPECT_EQ(seen_target, url);
  EXPECT_EQ(read_text(local_path_of(viewer.port())), "via proxy");
  for (const fs::path& written : downloads_of(name)) fs::remove(written);
}

TEST(Downloads, refuse_a_server_whose_certificate_is_not_trusted) {
  TempDir dir;
  const std::string key = (dir.path / "key.pem").string(), cert = (dir.path / "cert.pem").string();
  // The certificate is freshly made and signed by itself, so no authority known to the client
  // vouches for it.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                         key + " -out " + cert + " >/dev/null 2>&1").c_str()), 0);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  Serving serving(tls);
  const std::string url = "https://127.0.0.1:" + std::to_string(serving.port) + "/" + unique_name("tls") + ".glb";
  const Finished run = run_program({"view", url, "--no-tab"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err.rfind("ERROR: view failed: fetch " + url + ": ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("certificate"), std::string::npos) << run.err;
}

TEST(Downloads, report_a_body_cut_short_as_a_read_failure_and_write_nothing) {
  const Listener listener = listen_loopback();
  // run_program returns only when the program has ended, so the server side needs its own thread.
  // The socket already listens, so a connection made before accept waits in its queue.
  std::thread origin([&listener] {
    const int client = ::accept(listener.fd, nullptr, nullptr);
    char buf[4096];
    (void)::recv(client, buf, sizeof buf, 0);
    // Promises 1000 bytes and sends 13 before closing. The headers arrive complete with status
    // 200, so the failure falls in the body.
    send_all(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a little");
    ::close(client);
  });
  const std::string name = unique_name("short");
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port) + "/" + name + ".glb";
  const Finished run = run_program({"view", url, "--no-tab"});
  // The thread uses the listening descriptor, so it has to finish before that is closed.
  origin.join();
  ::close(listener.fd);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err.rfind("ERROR: view failed: read body: ", 0), 0u) << run.err;
  EXPECT_TRUE(downloads_of(name).empty());
}

}  // namespace
}  // namespace qv::test
