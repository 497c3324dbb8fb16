#include "headless/browser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/process_state.h"

extern char** environ;

namespace qv {
namespace {

constexpr const char* BROWSER_VARIABLE = "QORIN_VISTEL_BROWSER";
constexpr const char* DEFAULT_BROWSER = "chromium";
// The page's canvas; pictures are drawn offscreen at their own size, so a
// small window spares the software renderer the page's own frames.
constexpr const char* WINDOW_SIZE = "--window-size=320,200";
constexpr std::chrono::seconds GROUP_GONE_LIMIT{5};
// Set once a browser could not start its sandbox: every later one in this
// process starts without it, as one run as root does.
std::atomic<bool> sandbox_unusable{false};

bool is_executable_file(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0 && !std::filesystem::is_directory(path);
}

std::optional<std::string> on_path(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return is_executable_file(name) ? std::optional(name) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    if (const std::string candidate = dir + "/" + name; is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

// The parent's environment with the browser's temporary files sent below
// the scratch directory, so nothing of it stays in /tmp.
std::vector<std::string> browser_environment(const std::string& scratch) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TMPDIR=", 7) != 0) env.emplace_back(*entry);
  }
  env.push_back("TMPDIR=" + scratch + "/t");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The browser is started with a DevTools pipe on its descriptors 3 and 4,
// which nothing ever speaks on. It quits, with everything it started, once
// it reads the end of that pipe: when stop() closes this side, and also
// when this process is killed in a way no cleanup sees (SIGKILL, a crash).
struct DevToolsPipe {
  int browser_reads = -1;
  int browser_writes = -1;
  int ours_to_browser = -1;
  int ours_from_browser = -1;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Every end is close-on-exec, so no other child keeps the browser alive;
// the browser's ends sit above 4, so duplicating them onto 3 and 4 always
// makes a copy that survives the exec.
Result<DevToolsPipe> open_devtools_pipe() {
  int to_browser[2];
  int from_browser[2];
  if (::pipe2(to_browser, O_CLOEXEC) != 0) return Error{"pipe: " + os_error_text(errno)};
  if (::pipe2(from_browser, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(to_browser[0]);
    ::close(to_browser[1]);
    return Error{"pipe: " + os_error_text(error)};
  }
  DevToolsPipe pipe{::fcntl(to_browser[0], F_DUPFD_CLOEXEC, 5), ::fcntl(from_browser[1], F_DUPFD_CLOEXEC, 5),
                    to_browser[1], from_browser[0]};
  ::close(to_browser[0]);
  ::close(from_browser[1]);
  if (pipe.browser_reads < 0 || pipe.browser_writes < 0) {
    const int error = errno;
    for (int* fd : {&pipe.browser_reads, &pipe.browser_writes, &pipe.ours_to_browser, &pipe.ours_from_browser}) {
      close_fd(*fd);
    }
    return Error{"pipe: " + os_error_text(error)};
  }
  return pipe;
}

// Children are started from one thread that lasts as long as the process:
// the kernel's parent-death signal follows the thread that forked, not the
// process, and a browser started on a call's own thread (the kept
// renderer serves each connection on one) would be killed when it ends.
class LastingSpawner {
 public:
  static LastingSpawner& get() {
    static LastingSpawner* spawner = new LastingSpawner;  // never destroyed: its thread runs to the end
    return *spawner;
  }
  void run(const std::function<void()>& task) {
    std::lock_guard one_at_a_time(callers_);
    std::unique_lock guard(lock_);
    task_ = &task;
    done_ = false;
    wake_.notify_all();
    finished_.wait(guard, [this] { return done_; });
  }

 private:
  LastingSpawner() {
    std::thread([this] {
      std::unique_lock guard(lock_);
      for (;;) {
        wake_.wait(guard, [this] { return task_ != nullptr; });
        (*task_)();
        task_ = nullptr;
        done_ = true;
        finished_.notify_all();
      }
    }).detach();
  }
  std::mutex callers_;  // one task handed over at a time
  std::mutex lock_;
  std::condition_variable wake_, finished_;
  const std::function<void()>* task_ = nullptr;
  bool done_ = false;
};

// In the forked child, before exec: only async-signal-safe calls. A group
// of its own, so the terminal's Ctrl-C reaches only this program, which
// then stops the browser itself; killed when this process dies (a crash, a
// SIGKILL no cleanup sees), also when it died before the signal was set;
// default signal handling and an empty mask, whatever this process blocks.
[[noreturn]] void exec_browser(pid_t parent, const char* program, char* const* argv, char* const* envp, int log_fd,
                               const DevToolsPipe& pipe, int report_fd) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  const int null_fd = ::open("/dev/null", O_RDONLY);
  bool placed = null_fd >= 0 && ::dup2(null_fd, 0) == 0 && ::dup2(log_fd, 1) == 1 && ::dup2(log_fd, 2) == 2 &&
                ::dup2(pipe.browser_reads, 3) == 3 && ::dup2(pipe.browser_writes, 4) == 4;
  // As platform/process.h starts children: what this program handles or
  // ignores itself goes back to the default; other dispositions are inherited.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(signal, &defaults, nullptr);
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  if (placed) ::execve(program, argv, envp);
  const int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// 0 and the pid, or the errno of what failed (the fork, or the exec as the
// child reports it through a pipe that closes at a successful exec).
int spawn_browser(const std::string& program, std::vector<std::string> args, std::vector<std::string> env,
                  int log_fd, const DevToolsPipe& pipe, pid_t& pid) {
  args.insert(args.begin(), program);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  int rc = 0;
  LastingSpawner::get().run([&] {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      rc = errno;
      return;
    }
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) exec_browser(parent, program.c_str(), argv.data(), envp.data(), log_fd, pipe, report[1]);
    const int fork_error = errno;
    ::close(report[1]);
    if (pid < 0) {
      rc = fork_error;
    } else {
      int exec_error = 0;
      ssize_t got;
      while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
      }
      if (got == sizeof exec_error) {
        rc = exec_error;
        reap(pid);
        pid = -1;
      }
    }
    ::close(report[0]);
  });
  return rc;
}

void kill_group(pid_t group) { ::kill(-group, SIGKILL); }

// The group's other processes are reparented once the leader is reaped,
// and stay in the group as zombies until whoever adopted them waits for
// them: some inits take seconds to, some never do. Ended is what counts.
void wait_until_group_gone(pid_t group) {
  const auto limit = std::chrono::steady_clock::now() + GROUP_GONE_LIMIT;
  while (!group_ended(group) && std::chrono::steady_clock::now() < limit) {
    kill_group(group);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// What the browser said last; a fatal error's line when it wrote one, as
// the lines after it are only its crash reporter's.
std::string last_words(const std::string& path) {
  Result<std::string> text = read_file(path);
  if (!text) return "";
  if (const std::size_t fatal = text.value().rfind(":FATAL:"); fatal != std::string::npos) {
    const std::size_t start = text.value().rfind('\n', fatal);
    const std::size_t end = text.value().find('\n', fatal);
    return text.value().substr(start == std::string::npos ? 0 : start + 1,
                               end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
  }
  std::string_view rest = text.value();
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
  const std::size_t newline = rest.rfind('\n');
  return std::string(newline == std::string_view::npos ? rest : rest.substr(newline + 1));
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

bool sandbox_failed_in(std::string_view log) {
  for (const std::string_view words : {"No usable sandbox", "SUID sandbox helper binary", "Failed to move to new namespace"}) {
    if (log.find(words) != std::string_view::npos) return true;
  }
  return false;
}

Result<std::string> find_browser() {
  const char* named = std::getenv(BROWSER_VARIABLE);
  if (named != nullptr && *named != '\0') {
    if (std::optional<std::string> found = on_path(named)) return *found;
    return Error{std::string(BROWSER_VARIABLE) + " names " + named +
                 ", which is not a program that can be run; set it to a Chromium browser"};
  }
  if (std::optional<std::string> found = on_path(DEFAULT_BROWSER)) return *found;
  return Error{"no browser to draw the picture: install Debian's chromium (apt-get install chromium) or set " +
               std::string(BROWSER_VARIABLE) + " to a Chromium browser"};
}

std::vector<std::string> browser_arguments(const std::string& url, const std::string& scratch,
                                           RendererSetting renderer) {
  std::vector<std::string> args = {
      "--headless",
      "--user-data-dir=" + scratch + "/profile",
      "--disk-cache-dir=" + scratch + "/cache",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-extensions",
      "--disable-breakpad",
      "--disable-crash-reporter",
      "--mute-audio",
      // Loopback only: no proxy, and every host name but the preview's
      // address fails to resolve (the page's web fonts included).
      "--no-proxy-server",
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--remote-debugging-pipe",
      WINDOW_SIZE,
  };
  if (::geteuid() == 0 || sandbox_unusable) args.push_back("--no-sandbox");
  for (std::string& arg : renderer_arguments(renderer)) args.push_back(std::move(arg));
  args.push_back(url);
  return args;
}

Result<HeadlessBrowser> HeadlessBrowser::start(const std::string& program, const std::string& url,
                                               const std::string& scratch, RendererSetting renderer) {
  if (Status made = make_directories(scratch + "/t"); !made) return Error{"mkdir " + scratch + "/t: " + made.error()};
  const std::string log_path = scratch + "/browser.log";
  const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log_fd < 0) return Error{"open " + log_path + ": " + os_error_text(errno)};
  Result<DevToolsPipe> pipe = open_devtools_pipe();
  if (!pipe) {
    ::close(log_fd);
    return Error{"start " + program + ": " + pipe.error()};
  }
  pid_t pid = -1;
  const int rc =
      spawn_browser(program, browser_arguments(url, scratch, renderer), browser_environment(scratch), log_fd,
                    pipe.value(), pid);
  ::close(log_fd);
  close_fd(pipe.value().browser_reads);
  close_fd(pipe.value().browser_writes);
  if (rc != 0) {
    close_fd(pipe.value().ours_to_browser);
    close_fd(pipe.value().ours_from_browser);
    return Error{"start " + program + ": " + os_error_text(rc)};
  }
  return HeadlessBrowser(pid, log_path, {pipe.value().ours_to_browser, pipe.value().ours_from_browser});
}

HeadlessBrowser::HeadlessBrowser(pid_t pid, std::string log_path, std::array<int, 2> pipe)
    : pid_(pid), log_path_(std::move(log_path)), pipe_(pipe), devtools_{pipe[0], pipe[1]} {
  // Killed, not waited out: a killed process writes nothing more, and when
  // the process ends at once (standard input closed, a signal) a client
  // gives it only seconds before it kills it in turn.
  cleanup_ = add_cleanup([pid] {
    kill_group(pid);
    reap(pid);
  });
}

HeadlessBrowser::HeadlessBrowser(HeadlessBrowser&& other) noexcept
    : pid_(other.pid_), log_path_(std::move(other.log_path_)), ended_(std::move(other.ended_)),
      cleanup_(other.cleanup_), pipe_(other.pipe_), devtools_(std::move(other.devtools_)) {
  other.pid_ = -1;
  other.cleanup_ = 0;
  other.pipe_ = {-1, -1};
  other.devtools_ = DevToolsChannel{};
}

HeadlessBrowser::~HeadlessBrowser() { stop(); }

std::optional<std::string> HeadlessBrowser::ended() {
  if (ended_ || pid_ < 0) return ended_;
  int status = 0;
  pid_t reaped;
  while ((reaped = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (reaped != pid_) return std::nullopt;
  std::string how = describe_status(status);
  if (const std::string words = last_words(log_path_); !words.empty()) how += ": " + words;
  ended_ = how;
  // The caller starts another browser for a dead one; that one goes
  // without the sandbox, said once.
  if (Result<std::string> log = read_file(log_path_); log && sandbox_failed_in(log.value()) && !sandbox_unusable.exchange(true)) {
    const std::string warning = "(warning) Chromium's sandbox cannot start here; drawing without it\n";
    std::fwrite(warning.data(), 1, warning.size(), stderr);
  }
  // What it started may still run in its group.
  kill_group(pid_);
  return ended_;
}

void HeadlessBrowser::stop() {
  if (cleanup_ == 0) return;
  run_cleanup(cleanup_);
  cleanup_ = 0;
  wait_until_group_gone(pid_);
  for (int& fd : pipe_) close_fd(fd);
  devtools_ = DevToolsChannel{};
}

Result<nlohmann::json> HeadlessBrowser::devtools(const std::string& method, const nlohmann::json& params) {
  if (devtools_.to_browser < 0) return Error{"DevTools " + method + ": the browser was stopped"};
  // Opening a tab is answered once its window is made, well within a second.
  return devtools_call(devtools_, method, params, std::chrono::seconds(10));
}

}  // namespace qv
