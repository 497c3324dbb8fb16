// What the end-to-end tests share: temporary directories, environment
// overrides, stand-in tools, a running preview and raw HTTP exchanges.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// QV_UNDER_ASAN: a build with AddressSanitizer, whose shadow memory an
// address-space limit would starve (g++ names it one way, clang another).
#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif

namespace qv::test {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir();
  ~TempDir();
};

// Sets (or, with nullopt, unsets) a variable for one scope.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
};

void write_text(const fs::path& path, const std::string& text);
std::string read_text(const fs::path& path);

// An executable shell script at dir/name.
void write_script(const fs::path& dir, const std::string& name, const std::string& body);

// Processes whose command line or environment names `text` ("PID: CMDLINE").
std::vector<std::string> processes_mentioning(const std::string& text);
// The names in `dir`, sorted.
std::vector<std::string> entries(const fs::path& dir);

// The program itself, run to completion.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};
Finished run_program(const std::vector<std::string>& args);

// `qorin-vistel view ...` in the background, its port read from the ready
// line; standard error goes to a file the test can read.
class Viewer {
 public:
  explicit Viewer(std::vector<std::string> args);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& ready_line() const { return ready_line_; }
  std::string err() const;
  // Waits for the process to end by itself; its status.
  int wait();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string ready_line_;
  TempDir dir_;
};

struct HttpResult {
  int status = 0;
  std::string head;  // status line and header lines
  std::string body;
  std::string header(const std::string& name) const;  // "" when absent
  int count(const std::string& name) const;
};

// One request over a new connection, written as given; the reply read to
// its Content-Length (or to the close).
HttpResult http_raw(int port, const std::string& request_bytes);
HttpResult http(int port, const std::string& method, const std::string& target);

// The files downloads of URLs ending in STEM.glb were written to:
// $TMPDIR (else /tmp)/qorin-vistel-STEM-XXXXXX.glb.
std::vector<fs::path> downloads_of(const std::string& stem);
// The "localPath" of a running preview's manifest.
std::string local_path_of(int port);

// A listening socket on 127.0.0.1 with a port the system chose.
struct Listener {
  int fd = -1;
  int port = 0;
};
Listener listen_loopback();

// Connects to 127.0.0.1:port; -1 on failure.
int connect_loopback(int port);
bool send_all(int fd, const std::string& bytes);
// Reads one reply from fd (keeps the connection open).
HttpResult read_reply(int fd);

// A server (cpp-httplib's) on an ephemeral loopback port, running until destroyed.
template <class Server>
struct Serving {
  Server& server;
  int port;
  std::thread thread;
  explicit Serving(Server& s) : server(s), port(s.bind_to_any_port("127.0.0.1")) {
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~Serving() {
    server.stop();
    thread.join();
  }
};

// Reads a value until it satisfies the check or ten seconds pass; the last
// value read, for the caller's assertion to show.
template <typename Read, typename Check>
auto eventually(Read read, Check check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto value = read();
  while (!check(value) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    value = read();
  }
  return value;
}

}  // namespace qv::test
