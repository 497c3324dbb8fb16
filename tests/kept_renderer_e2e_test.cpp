// `snapshot OUT FILE` through the kept renderer: the real program and
// Debian's Chromium. Each test has a folder of its own for the renderer's
// socket (XDG_RUNTIME_DIR) and scratch (TMPDIR), so no two tests share a
// renderer, and it stops the renderer it started. Browser starts are
// counted by a wrapper that notes each before it runs Chromium.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "headless/kept_client.h"
#include "headless/png_header.h"
#include "platform/process.h"
#include "platform/process_state.h"
#include "support.h"

namespace qv::test {
namespace {

// Takes pictures through a renderer process that outlives the `snapshot` call, and checks when it
// is reused, replaced, refused or ended. KeptRun sets up the folders and environment variables;
// the child programs and the status and stop requests made in the test process itself read the
// same variables and so meet at the same socket. The usual course is a first picture to bring a
// renderer up, its pid, some disturbance of browser, socket or process, then a second picture.
// Results are judged by PNG bytes or size, by the log of browser starts, and by the processes and
// files that remain.
std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// Member order matters: `root` is declared first and so destroyed last, after the environment
// settings that point into it. The destructor body runs before either goes, so its stop request
// still finds this test's socket.
struct KeptRun {
  TempDir root;
  fs::path runtime = root.path / "run";
  fs::path tmp = root.path / "tmp";
  fs::path out = root.path / "out";
  fs::path starts = root.path / "browser-starts";
  std::optional<ScopedEnv> xdg, tmpdir, keep, browser;

  // The default of 300 seconds keeps the renderer from idling out in the middle of a test; the
  // idle test passes "1" instead.
  explicit KeptRun(const std::string& keep_seconds = "300") {
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directory(tmp);
    fs::create_directory(out);
    // `exec` keeps the shell's pid, so the number logged by `echo $$` is the pid of the browser
    // itself, which a test can signal. Appending gives one line per start.
    write_script(root.path, "browser", "echo $$ >> " + starts.string() + "\nexec /usr/bin/chromium \"$@\"\n");
    xdg.emplace("XDG_RUNTIME_DIR", runtime.string());
    tmpdir.emplace("TMPDIR", tmp.string());
    keep.emplace("QORIN_VISTEL_KEEP_RENDERER", keep_seconds);
    browser.emplace("QORIN_VISTEL_BROWSER", (root.path / "browser").string());
  }
  // Waits for the renderer's end, so that it does not still use the folders while they are
  // removed. With no renderer to ask there is no pid and nothing to wait for.
  ~KeptRun() {
    if (const std::optional<pid_t> pid = ask_kept_renderer_to_stop()) ended(*pid);
  }

  // The fixed size is what the "160x100" checks expect. `name` is relative to `out`, so calls that
  // run at once need different names.
  Finished snapshot(const std::string& name, const std::string& source) const {
    return run_program({"snapshot", (out / name).string(), source, "--width", "160", "--height", "100"});
  }
  // Before the first start there is no log, which counts as an empty list; the refusal tests rely
  // on that to see zero starts.
  std::vector<std::string> browser_starts() const {
    std::vector<std::string> pids;
    std::istringstream lines(fs::exists(starts) ? read_text(starts) : "");
    for (std::string line; std::getline(lines, line);) pids.push_back(line);
    return pids;
  }
  // Polls, because a process takes a moment to go after a signal or a stop request. Static, so
  // that the fault cases can call it without a KeptRun.
  static bool ended(pid_t pid) {
    return eventually([pid] { return has_ended(pid); }, [](bool gone) { return gone; });
  }
  // The scratch folder is read once, without waiting, so call this only after the renderer or the
  // drawing call has ended. Processes are found by this test's own scratch path, which leaves
  // those of other tests out.
  void expect_nothing_left() const {
    EXPECT_EQ(entries(tmp), std::vector<std::string>{});
    EXPECT_EQ(eventually([this] { return processes_mentioning(tmp.string()); },
                         [](const auto& left) { return left.empty(); }),
              std::vector<std::string>{});
  }
};

// Gives -1 when no renderer answers. Check for a positive pid before passing it to kill(), where
// -1 means every process the caller may signal.
pid_t renderer_pid() {
  const std::optional<KeptRendererStatus> status = kept_renderer_status();
  return status ? status->pid : -1;
}

TEST(KeptRenderer, a_second_call_draws_with_the_same_browser_and_a_rewritten_file_is_drawn_anew) {
  KeptRun run;
  // A copy, since the test overwrites the model later and must leave the sample alone.
  const std::string model = (run.root.path / "model.glb").string();
  fs::copy_file(sample("board.glb"), model);
  const Finished first = run.snapshot("first.png", model);
  ASSERT_EQ(first.status, 0) << first.err;
  const Finished second = run.snapshot("second.png", model);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(run.browser_starts().size(), 1u);
  EXPECT_EQ(read_text(run.out / "first.png"), read_text(run.out / "second.png"));

  // Same name, another model: the page must load it before it draws.
  fs::copy_file(sample("box.glb"), model, fs::copy_options::overwrite_existing);
  const Finished third = run.snapshot("third.png", model);
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(describe_png_size(read_text(run.out / "third.png")), "160x100");
  // Different bytes with the start count still at 1 show that the same browser loaded the new
  // content, rather than a fresh browser or a stale picture.
  EXPECT_NE(read_text(run.out / "third.png"), read_text(run.out / "second.png"));
  EXPECT_EQ(run.browser_starts().size(), 1u);

  // `list` shows it, told apart from any preview.
  const Finished listed = run_program({"list", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // Without a renderer entry this yields a null value, which the is_object() check below turns
  // into a failure that prints the whole list.
  const nlohmann::json renderer = [&] {
    for (const nlohmann::json& entry : nlohmann::json::parse(listed.out)) {
      if (entry["kind"] == "renderer") return entry;
    }
    return nlohmann::json();
  }();
  ASSERT_TRUE(renderer.is_object()) << listed.out;
  EXPECT_EQ(renderer["pid"], renderer_pid());
  // The path appears once although two different contents were drawn from it.
  EXPECT_EQ(renderer["files"], nlohmann::json::array({fs::canonical(model).string()}));
  EXPECT_FALSE(renderer.contains("port"));
  const Finished text = run_program({"list"});
  // The text searched for stops after "idle " because the time that follows varies.
  EXPECT_NE(text.out.find("(kept renderer: 1 file kept, idle "), std::string::npos) << text.out;
}

TEST(KeptRenderer, ends_once_idle_for_the_keep_time_with_its_browsers_and_files_gone) {
  KeptRun run("1");
  const Finished drawn = run.snapshot("pic.png", sample("board.glb"));
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // Has to be read within the one second of keep time; later there is no renderer left to answer
  // and the check below stops the test.
  const pid_t pid = renderer_pid();
  ASSERT_GT(pid, 0);
  // Nothing asks the renderer to stop here, so its end can come only from the idle time.
  EXPECT_TRUE(KeptRun::ended(pid));
  run.expect_nothing_left();
  EXPECT_FALSE(fs::exists(run.runtime / "qorin-vistel" / "renderer.sock"));
}

TEST(KeptRenderer, twenty_calls_at_once_start_one_renderer_and_each_gets_its_picture) {
  KeptRun run;
  // Sized before the threads start: each thread writes its own element, so the vector never moves
  // and no lock is needed.
  std::vector<Finished> finished(20);
  std::vector<std::thread> calls;
  for (std::size_t i = 0; i < finished.size(); ++i) {
    // `i` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    calls.emplace_back([&, i] { finished[i] = run.snapshot("pic-" + std::to_string(i) + ".png", sample("board.glb")); });
  }
  for (std::thread& call : calls) call.join();
  for (std::size_t i = 0; i < finished.size(); ++i) {
    EXPECT_EQ(finished[i].status, 0) << i << ": " << finished[i].err;
    EXPECT_EQ(describe_png_size(read_text(run.out / ("pic-" + std::to_string(i) + ".png"))), "160x100") << i;
  }
  EXPECT_EQ(run.browser_starts().size(), 1u);
  std::vector<std::string> renderers;
  // Other processes may mention the folder too, so the list is narrowed to renderers by their
  // argument. It is read once: a second renderer still alive at this point fails the test.
  for (const std::string& process : processes_mentioning(run.runtime.string())) {
    if (process.find("__kept-renderer") != std::string::npos) renderers.push_back(process);
  }
  EXPECT_EQ(renderers.size(), 1u) << testing::PrintToString(renderers);
}

// A browser stopped (SIGSTOP) or killed under the renderer is replaced and
// the picture asked once more, long before the 90 s a picture may take.
TEST(KeptRenderer, a_stopped_or_killed_browser_is_replaced_and_the_picture_still_comes) {
  // The two signals look different from outside: a stopped browser still exists but says nothing,
  // a killed one is gone. Each pass has its own KeptRun, so the second starts with an empty log
  // and no renderer.
  for (const int signal : {SIGSTOP, SIGKILL}) {
    SCOPED_TRACE(signal == SIGSTOP ? "SIGSTOP" : "SIGKILL");
    KeptRun run;
    ASSERT_EQ(run.snapshot("first.png", sample("board.glb")).status, 0);
    ASSERT_EQ(run.browser_starts().size(), 1u);
    const pid_t browser = std::stoi(run.browser_starts()[0]);
    ::kill(browser, signal);
    const auto began = std::chrono::steady_clock::now();
    const Finished second = run.snapshot("second.png", sample("board.glb"));
    // The time covers noticing the loss, starting another browser and drawing.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(read_text(run.out / "first.png"), read_text(run.out / "second.png"));
    EXPECT_EQ(run.browser_starts().size(), 2u);
    // A process under SIGSTOP does not act on SIGTERM until it is continued, so its end here takes
    // a SIGKILL.
    EXPECT_TRUE(KeptRun::ended(browser)) << "the stopped browser is killed, not left behind";
  }
}

// One way to make a running renderer unreachable. `apply` gets the socket's path and the
// renderer's pid, and must have done its work by the time it returns.
struct SocketFault {
  std::string name;
  std::function<void(const fs::path& socket, pid_t renderer)> apply;
  bool old_renderer_ends;  // by itself: it can no longer be reached
};

// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const SocketFault& c, std::ostream* os) { *os << c.name; }

class KeptRendererSocket : public testing::TestWithParam<SocketFault> {};

TEST_P(KeptRendererSocket, a_renderer_that_cannot_be_reached_is_replaced) {
  const SocketFault& c = GetParam();
  KeptRun run;
  ASSERT_EQ(run.snapshot("first.png", sample("board.glb")).status, 0);
  const pid_t old = renderer_pid();
  ASSERT_GT(old, 0);
  c.apply(run.runtime / "qorin-vistel" / "renderer.sock", old);
  const Finished second = run.snapshot("second.png", sample("board.glb"));
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(describe_png_size(read_text(run.out / "second.png")), "160x100");
  const pid_t now = renderer_pid();
  EXPECT_GT(now, 0);
  EXPECT_NE(now, old);
  // Matters for cleaning up as well: KeptRun's destructor asks just the renderer that answers on
  // the socket, so an old one cut off from it has to end by itself.
  if (c.old_renderer_ends) EXPECT_TRUE(KeptRun::ended(old));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KeptRendererSocket,
    testing::Values(SocketFault{"socket_deleted", [](const fs::path& socket, pid_t) { fs::remove(socket); }, true},
                    SocketFault{"plain_file_in_its_place",
                                [](const fs::path& socket, pid_t) {
                                  // The socket has to go first, since a socket file cannot be
                                  // opened for writing like a plain file.
                                  fs::remove(socket);
                                  write_text(socket, "not a socket");
                                },
                                true},
                    SocketFault{"renderer_killed",
                                [](const fs::path&, pid_t renderer) {
                                  ::kill(renderer, SIGKILL);
                                  // Waits so that the next call meets a dead renderer, not a dying
                                  // one. SIGKILL leaves it no chance to remove its socket file. As
                                  // the end is awaited here, the case sets old_renderer_ends to
                                  // false.
                                  KeptRun::ended(renderer);
                                },
                                false}),
    [](const testing::TestParamInfo<SocketFault>& info) { return info.param.name; });

// `make` puts something at the folder's path before the first call; `err_contains` is the text
// that must follow that path in the error.
struct FolderCase {
  std::string name;
  std::function<void(const fs::path& folder)> make;
  std::string err_contains;
  bool needs_root;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class KeptRendererFolder : public testing::TestWithParam<FolderCase> {};

// A folder another user could enter or put a socket in is refused plainly,
// before anything is drawn or started.
TEST_P(KeptRendererFolder, a_folder_not_the_users_alone_is_refused) {
  const FolderCase& c = GetParam();
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  KeptRun run;
  const fs::path folder = run.runtime / "qorin-vistel";
  c.make(folder);
  const Finished finished = run.snapshot("pic.png", sample("board.glb"));
  EXPECT_EQ(finished.status, 2);
  EXPECT_NE(finished.err.find("ERROR: snapshot failed: the renderer folder " + folder.string() + c.err_contains),
            std::string::npos)
      << finished.err;
  // One newline means the refusal is a single line.
  EXPECT_EQ(std::count(finished.err.begin(), finished.err.end(), '\n'), 1) << finished.err;
  // No start and no picture: a refused folder must not lead to the call drawing by itself, as it
  // does when the socket cannot be bound.
  EXPECT_EQ(run.browser_starts().size(), 0u);
  EXPECT_EQ(entries(run.out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Folders, KeptRendererFolder,
    testing::Values(FolderCase{"open_to_others",
                               [](const fs::path& f) {
                                 // The mode is set by a separate chmod because the umask may
                                 // narrow what create_directory gives, and the message must say
                                 // exactly 0755.
                                 fs::create_directory(f);
                                 ::chmod(f.c_str(), 0755);
                               },
                               " has mode 0755; only its owner may use it", false},
                    FolderCase{"symbolic_link",
                               [](const fs::path& f) {
                                 // The target is a proper 0700 folder, so the link itself is the
                                 // only ground for refusal.
                                 fs::create_directory(f.string() + "-real");
                                 ::chmod((f.string() + "-real").c_str(), 0700);
                                 fs::create_directory_symlink(f.string() + "-real", f);
                               },
                               " is a symbolic link", false},
                    FolderCase{"plain_file", [](const fs::path& f) { write_text(f, ""); }, " is not a directory", false},
                    FolderCase{"another_users",
                               [](const fs::path& f) {
                                 // Mode 0700 leaves the owner as the only thing wrong. The chown
                                 // needs root, hence the `true` at the end of this case.
                                 fs::create_directory(f);
                                 ::chmod(f.c_str(), 0700);
                                 (void)::chown(f.c_str(), 65534, 65534);
                               },
                               " belongs to uid 65534, not to you", true}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// The renderer answers no process of another uid, even one that reaches
// its socket (the folder opened up by hand here).
TEST(KeptRenderer, refuses_a_caller_of_another_uid) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a caller as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0) {
    GTEST_SKIP() << "needs setpriv and python3";
  }
  KeptRun run;
  ASSERT_EQ(run.snapshot("pic.png", sample("board.glb")).status, 0);
  const fs::path folder = run.runtime / "qorin-vistel";
  // Others need search permission on each folder along the path, and write permission on the
  // socket, to connect at all; without them the system would turn the client away before the
  // renderer could. This comes after the snapshot, which refuses a folder opened up like this.
  for (const fs::path& dir : {run.root.path, run.runtime, folder}) ::chmod(dir.c_str(), 0711);
  ::chmod((folder / "renderer.sock").c_str(), 0777);
  const std::string client =
      "import socket\n"
      "s = socket.socket(socket.AF_UNIX)\n"
      "s.connect('" + (folder / "renderer.sock").string() + "')\n"
      "s.sendall(b'{\"command\":\"status\"}\\n')\n"
      "print(s.makefile().readline())\n";
  // The client runs with another uid and gid and no extra groups. The folder is closed again
  // straight after, before an assertion can leave the test, so that KeptRun's destructor finds it
  // private.
  Result<ProcessOutcome> other = run_process(
      "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", client});
  ::chmod(folder.c_str(), 0700);
  ASSERT_TRUE(other) << other.error();
  // The uid is 0 because the test gets this far only as root. The pid must not appear either, as
  // it would in an answered status request.
  EXPECT_NE(other.value().out.find("refused: this renderer serves uid 0 only"), std::string::npos)
      << other.value().out << other.value().err;
  EXPECT_EQ(other.value().out.find("\"pid\""), std::string::npos) << other.value().out;
}

// `stop --all` also ends the kept renderer, even one that a signal
// stopped. Run in a network namespace of its own, where no preview of
// anybody else's answers on 8780-8800 to be stopped with it.
TEST(KeptRenderer, stop_all_ends_it_even_when_it_is_stopped) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
  KeptRun run;
  ASSERT_EQ(run.snapshot("pic.png", sample("board.glb")).status, 0);
  const pid_t pid = renderer_pid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGSTOP);
  // A socket with a path in the file system is reached across network namespaces, so the renderer
  // stays in view while the ports do not. This call also shows whether a namespace can be had
  // here.
  Result<ProcessOutcome> listed = run_process("/usr/bin/unshare", {"-n", QV_BINARY, "list"});
  ASSERT_TRUE(listed) << listed.error();
  if (!listed.value().exited || listed.value().exit_code != 0) {
    ::kill(pid, SIGCONT);
    // The renderer was continued first, so that it can answer the stop request from KeptRun's
    // destructor.
    GTEST_SKIP() << "no network namespace here: " << listed.value().err;
  }
  // The port column holds "-", as the renderer has no port. Its pid is known even though it cannot
  // answer.
  EXPECT_NE(listed.value().out.find("-     " + std::to_string(pid) + " "), std::string::npos) << listed.value().out;
  EXPECT_NE(listed.value().out.find("(kept renderer: not answering)"), std::string::npos) << listed.value().out;
  Result<ProcessOutcome> stopped = run_process("/usr/bin/unshare", {"-n", QV_BINARY, "stop", "--all"});
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped.value().exit_code, 0) << stopped.value().err;
  EXPECT_NE(stopped.value().out.find("OK: stopped the kept renderer (pid " + std::to_string(pid) + ")"), std::string::npos)
      << stopped.value().out;
  // The test sends no SIGCONT on this path, so `stop --all` has to end a process that is still
  // stopped.
  EXPECT_TRUE(KeptRun::ended(pid));
  run.expect_nothing_left();
}

// A socket path the system cannot bind (too long) leaves no renderer to
// be had: the picture is drawn in the call's own process.
TEST(KeptRenderer, without_a_renderer_to_be_had_the_call_draws_by_itself) {
  KeptRun run;
  // On Linux a Unix socket path has room for 108 bytes, so this one folder name of 120 is already
  // too long, while still valid as a file name.
  const fs::path deep = run.runtime / std::string(120, 'd');
  fs::create_directory(deep);
  fs::permissions(deep, fs::perms::owner_all);
  // Declared after `run`, so it is destroyed before KeptRun's destructor sends its stop request.
  ScopedEnv xdg("XDG_RUNTIME_DIR", deep.string());
  const Finished finished = run.snapshot("pic.png", sample("board.glb"));
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(describe_png_size(read_text(run.out / "pic.png")), "160x100");
  EXPECT_EQ(renderer_pid(), -1);
  run.expect_nothing_left();
}

}  // namespace
}  // namespace qv::test
