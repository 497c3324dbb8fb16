/*
 * Starts the program under test, speaks raw HTTP to it and handles the files around it, for the
 * end-to-end tests. Static objects first change this process's environment, which the started
 * programs inherit. A test then either runs the program to its end with run_program or keeps a
 * preview alive in a Viewer, whose port goes into the HTTP helpers. http builds a request for
 * http_raw, which connects, sends and reads one reply; tests that keep a connection open call
 * those steps themselves. A failed connection shows as status 0, while a failure to start the
 * program throws.
 */
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <filesystem>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/process.h"

// POSIX leaves this declaration to the program. Viewer hands it to posix_spawn, so the child sees
// the variables set below and those a ScopedEnv has in force.
extern char** environ;

namespace qv::test {
namespace {

// `snapshot OUT FILE` draws in its own process, as one run, in every test
// that does not ask for the kept renderer (tests/kept_renderer_e2e_test.cpp
// does, with a folder of its own): no test leaves a renderer behind or
// draws through another test's.
[[maybe_unused]] const bool one_run_snapshots = ::setenv("QORIN_VISTEL_KEEP_RENDERER", "0", 1) == 0;
// Nor does `list` or `stop --all` in a test see the renderer of the user
// running the tests: the runtime folder is one of this test program's own.
struct PrivateRuntimeDir {
  std::string path;
  PrivateRuntimeDir() {
    // A writable array, because mkdtemp puts the chosen name in place of the X's.
    char name[] = "/tmp/qv-test-run-XXXXXX";
    // If no folder can be made, a path that should not exist is used rather than the user's own
    // runtime folder; the destructor then leaves it alone.
    path = ::mkdtemp(name) != nullptr ? name : "/nonexistent";
    ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~PrivateRuntimeDir() {
    std::error_code ignored;
    if (path != "/nonexistent") std::filesystem::remove_all(path, ignored);
  }
};
// Constructed before main runs and destroyed after it returns, so the folder lasts for the whole
// test program.
const PrivateRuntimeDir private_runtime;

constexpr int IO_LIMIT_MS = 15000;

// True also when the other end has closed, as poll reports that too; the read that follows then
// sees the end. A timeout or an error gives false. The limit applies to each wait, not to a whole
// exchange.
bool wait_readable(int fd, int limit_ms = IO_LIMIT_MS) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, limit_ms) == 1;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 may be, hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int status_of(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qv-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// old stays empty when the variable was not set, so the destructor can tell "unset" from "set to
// nothing". The value is copied before setenv, which may invalidate the pointer getenv gave.
ScopedEnv::ScopedEnv(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
  if (const char* v = std::getenv(name.c_str())) old = v;
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old) {
    ::setenv(name.c_str(), old->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

void write_text(const fs::path& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the text is in the file when
  // the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const fs::path& path) {
  // A file that cannot be opened reads as "", the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_script(const fs::path& dir, const std::string& name, const std::string& body) {
  write_text(dir / name, "#!/bin/sh\n" + body);
  fs::permissions(dir / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

namespace {

// Reads to the end instead of asking for the size, which /proc reports as 0. A process that has
// ended or may not be read gives "".
std::string read_proc(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<std::string> processes_mentioning(const std::string& text) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = read_proc(entry.path() / "cmdline");
    // The search runs while the arguments are still separated by NUL bytes, so a text that spans
    // two arguments, such as "view m.glb", is not found. The spaces are put in afterwards, for
    // display.
    if (cmdline.find(text) != std::string::npos || read_proc(entry.path() / "environ").find(text) != std::string::npos) {
      std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
      found.push_back(pid + ": " + cmdline.substr(0, 200));
    }
  }
  return found;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Finished run_program(const std::vector<std::string>& args) {
  Result<ProcessOutcome> outcome = run_process(QV_BINARY, args);
  if (!outcome) throw std::runtime_error("cannot run the program: " + outcome.error());
  Finished run;
  // -1 stands for a program that did not exit by itself, as in status_of.
  run.status = outcome.value().exited ? outcome.value().exit_code : -1;
  run.out = outcome.value().out;
  run.err = outcome.value().err;
  return run;
}

// Returns once the child has printed its first line, closed its output or been silent for 15
// seconds. A test can therefore use port() at once.
Viewer::Viewer(std::vector<std::string> args) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on descriptor 1
  // does not carry the flag and stays open.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string err_path = (dir_.path / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Has to come before argv is filled, since inserting moves the strings the pointers refer to.
  args.insert(args.begin(), QV_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, QV_BINARY, &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed next, or the read below would not see the end of the pipe if
  // the child died early.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    // A constructor that throws gets no destructor call, so the read end is closed by hand first.
    throw std::runtime_error("spawn failed");
  }
  char c;
  while (wait_readable(out[0]) && ::read(out[0], &c, 1) == 1 && c != '\n') ready_line_ += c;
  ::close(out[0]);
  const std::size_t at = ready_line_.find("127.0.0.1:");
  if (at != std::string::npos) port_ = std::atoi(ready_line_.c_str() + at + 10);
}

Viewer::~Viewer() {
  // Nothing to do after wait(). The check matters, because kill with -1 would signal every process
  // the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int ignored;
  ::waitpid(pid_, &ignored, 0);
}

std::string Viewer::err() const { return read_text(dir_.path / "stderr"); }

int Viewer::wait() {
  int st = 0;
  ::waitpid(pid_, &st, 0);
  // Keeps the destructor from killing a process number that the system may have given to another
  // process.
  pid_ = -1;
  return status_of(st);
}

std::string HttpResult::header(const std::string& name) const {
  std::istringstream lines(head);
  const std::string wanted = lower(name) + ":";
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Names are compared without regard to case and the first match wins: "content-length: 12"
    // gives "12" for "Content-Length", less the one leading space.
    if (lower(line.substr(0, wanted.size())) == wanted) {
      std::string value = line.substr(wanted.size());
      return value.starts_with(" ") ? value.substr(1) : value;
    }
  }
  return "";
}

int HttpResult::count(const std::string& name) const {
  std::istringstream lines(head);
  const std::string wanted = lower(name) + ":";
  int n = 0;
  // The comparison adds 1 or 0, so a header sent twice shows up here, where header() would give
  // its first value.
  for (std::string line; std::getline(lines, line);) n += lower(line.substr(0, wanted.size())) == wanted;
  return n;
}

Listener listen_loopback() {
  Listener l;
  l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and the system picks one; getsockname then tells which. The caller
  // has to close the socket.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(l.fd, 8) != 0 ||
      ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  l.port = ntohs(addr.sin_port);
  return l;
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed connection into
    // a false result instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

HttpResult read_reply(int fd) {
  HttpResult result;
  std::string data;
  char buf[65536];
  std::size_t header_end = std::string::npos;
  std::size_t wanted = std::string::npos;
  while (true) {
    if (header_end == std::string::npos) {
      header_end = data.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        result.head = data.substr(0, header_end);
        const std::string length = result.header("Content-Length");
        // The 4 is the blank line: with the headers ending at 100 and a length of 20, the reply is
        // complete at 124 bytes.
        if (!length.empty()) wanted = header_end + 4 + std::stoul(length);
      }
    }
    // Checked before waiting again, as a kept connection stays open and silent after its reply and
    // the wait would run to the limit.
    if (wanted != std::string::npos && data.size() >= wanted) break;
    if (!wait_readable(fd)) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  // No complete header: whatever came is kept in head for the test to show, and status stays 0.
  if (header_end == std::string::npos) {
    result.head = data;
    return result;
  }
  result.body = data.substr(header_end + 4, wanted == std::string::npos ? std::string::npos
                                                                       : wanted - header_end - 4);
  // In "HTTP/1.1 200 OK" the code starts at position 9.
  if (result.head.size() > 12) result.status = std::atoi(result.head.c_str() + 9);
  return result;
}

HttpResult http_raw(int port, const std::string& request_bytes) {
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  HttpResult result;
  if (send_all(fd, request_bytes)) result = read_reply(fd);
  ::close(fd);
  return result;
}

HttpResult http(int port, const std::string& method, const std::string& target) {
  return http_raw(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::vector<fs::path> downloads_of(const std::string& stem) {
  const std::string prefix = "qorin-vistel-" + stem + "-";
  std::vector<fs::path> found;
  const char* tmpdir = std::getenv("TMPDIR");
  const fs::path root = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    // Six random characters and ".glb" must be all that follows. For the stem "m" this leaves out
    // "qorin-vistel-m-2-abcdef.glb", which has 12 characters after the prefix instead of 10.
    if (name.starts_with(prefix) && name.ends_with(".glb") && name.size() == prefix.size() + 6 + 4) {
      found.push_back(entry.path());
    }
  }
  return found;
}

std::string local_path_of(int port) {
  const std::string body = http(port, "GET", "/api/manifest").body;
  const std::string key = R"("localPath":")";
  const std::size_t start = body.find(key);
  if (start == std::string::npos) return "";
  // Takes the text up to the next quote as it stands, without undoing JSON escapes.
  const std::size_t end = body.find('"', start + key.size());
  return body.substr(start + key.size(), end - start - key.size());
}

}  // namespace qv::test
