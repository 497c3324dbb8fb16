// `qorin-vistel install` end to end: a scratch HOME, a stand-in wiki on a
// loopback port, and a real login bash that must pick the script up.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "support.h"

namespace qv::test {
namespace {

// Runs the built program as a child process and checks its exit status, both output streams and
// the files it leaves under a temporary HOME. The child learns where HOME and the wiki are from
// environment variables alone, so the objects that set them must be alive while it runs. A typical
// test builds a Home, then a Wiki or a bare socket, sets the reply, calls run_program and compares
// whole texts. The reply is served from a thread of the test process, so it must be set before the
// child starts. The last test goes one step further and lets a real bash load the installed
// script.
constexpr const char* SKILL_PATH = "/api/v1/pages/app/qorin-vistel/skill_source";

// The wiki as a test wants it to answer; it counts what it was asked.
struct StandInWiki {
  // httplib calls the handler on a thread of its own. The handler holds this from recording the
  // path until the reply is filled in, and requests() takes it to count.
  std::mutex lock;
  // Tests assign this without the lock, which works because they do so only while no child is
  // running and so no request is being served.
  std::string body;
  std::vector<std::string> paths;
  // Runs with the lock held and before the reply goes out, so a hook can change files while the
  // child still waits. It must not call requests(), which would lock the same non-recursive mutex
  // again.
  std::function<void()> on_request;
  httplib::Server server;

  StandInWiki() {
    // The pattern accepts any GET path, so a wrong one is recorded and shows up in the comparison
    // of paths instead of turning into a 404. The content type is JSON even for plain text bodies,
    // so what the program does with those cannot rest on the header.
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> hold(lock);
      paths.push_back(req.path);
      if (on_request) on_request();
      res.set_content(body, "application/json");
    });
  }
  std::size_t requests() {
    std::lock_guard<std::mutex> hold(lock);
    return paths.size();
  }
};

// One scratch HOME, the environment pinned so nothing of the machine's
// leaks in: no proxy, no bash-completion or XDG overrides.
struct Home {
  // Must stay the first member: the initialiser of home reads dir.path, and destruction in reverse
  // order ends the environment overrides before the directory goes.
  TempDir dir;
  ScopedEnv home{"HOME", dir.path.string()};
  // A nullopt leaves the variable unset. bash-completion consults this one and XDG_DATA_HOME
  // before it falls back to ~/.local/share, the place that user_completion() expects.
  ScopedEnv user_dir{"BASH_COMPLETION_USER_DIR", std::nullopt};
  ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv proxies[6] = {{"http_proxy", std::nullopt}, {"https_proxy", std::nullopt},
                          {"HTTP_PROXY", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                          {"all_proxy", std::nullopt},  {"ALL_PROXY", std::nullopt}};

  fs::path skill() const { return dir.path / ".claude/skills/qorin-vistel/SKILL.md"; }
  fs::path completion() const { return dir.path / ".bash_completion.d/qorin-vistel"; }
  // bash-completion loads a script on demand from this directory when the file has the name of the
  // command being completed.
  fs::path user_completion() const {
    return dir.path / ".local/share/bash-completion/completions/qorin-vistel";
  }
};

// The stand-in, serving, and named as the wiki for the program.
struct Wiki {
  // The order of the members matters: serving needs the server inside answers, and origin needs
  // the port that serving got. Teardown runs the other way, so the server outlives the object
  // serving it.
  StandInWiki answers;
  Serving<httplib::Server> serving{answers.server};
  ScopedEnv origin{"QORIN_VISTEL_WIKI_ORIGIN", "http://127.0.0.1:" + std::to_string(serving.port)};
};

// A loopback port that nothing listens on.
int closed_port() {
  // Opened only to learn a port number. The descriptor is closed before the return, so a later
  // connection to that port is refused, while the number stays readable in the struct.
  const Listener listener = listen_loopback();
  ::close(listener.fd);
  return listener.port;
}

// Builds the whole expected stdout, in order. With skill_written false only the first line drops
// out, as both completion files are installed even if the wiki gave no document. That also fits
// the built-in document, which is announced on stderr and not here.
std::string ok_lines_for(const Home& home, bool skill_written) {
  std::string out;
  if (skill_written) out += "OK: wrote " + home.skill().string() + "\n";
  out += "OK: wrote " + home.completion().string() + "\n";
  out += "OK: wrote " + home.user_completion().string() +
         " (where bash-completion finds it in a new shell)\n";
  return out + "OK: qorin-vistel install complete\n";
}

const std::string EMPTY_HINT =
    "Hint: wiki returned an empty skill_source — keeping any existing SKILL.md.\n";

TEST(InstallFromTheWiki, stores_the_document_the_reply_carries_and_keeps_the_old_one_when_it_is_empty) {
  struct Case {
    const char* what;
    std::string body;
    std::string skill_after;  // "old" when the earlier file must stay
    std::string err;
  };
  // Holds real line breaks, while the raw literal in the first case holds the two characters \n
  // for the program's JSON parser to resolve. The blank line at the end must survive, so trimming
  // the document would fail the case.
  const std::string markdown = "# Skill\n\nUse `view`.\n\n";
  // The field is used only if the entire body is one JSON object whose skill_source is a string;
  // otherwise the body itself is the document. So {"skill_source":42} is stored as it stands, and
  // so is a valid object followed by " x". Blankness is judged on the resulting text and covers
  // Unicode blanks such as U+00A0 and U+3000, not just ASCII ones.
  const Case cases[] = {
      {"skill_source text, escapes resolved, nothing added",
       R"({"title":"x","skill_source":"# Skill\n\nUse `view`.\n\n"})", markdown, ""},
      {"skill_source with quotes and non-ASCII", R"({"skill_source":"\"caf\u00e9\" ü"})",
       "\"café\" ü", ""},
      {"a plain text reply", "plain *markdown*\n", "plain *markdown*\n", ""},
      {"JSON without skill_source", R"({"title":"x"})", R"({"title":"x"})", ""},
      {"JSON with a non-string skill_source", R"({"skill_source":42})", R"({"skill_source":42})", ""},
      {"JSON that is not an object", R"(["skill_source"])", R"(["skill_source"])", ""},
      {"JSON followed by more text", R"({"skill_source":"a"} x)", R"({"skill_source":"a"} x)", ""},
      {"skill_source of blanks and line breaks", R"({"skill_source":" \n\t\u00a0\u3000\r\n"})",
       "old", EMPTY_HINT},
      {"an empty body", "", "old", EMPTY_HINT},
      {"a plain body of Unicode blanks", " \xc2\xa0\xe2\x80\x83\n", "old", EMPTY_HINT},
  };
  // A fresh Home and Wiki for each case keep the list of paths down to the requests of a single
  // run.
  for (const Case& c : cases) {
    Home home;
    Wiki wiki;
    wiki.answers.body = c.body;
    fs::create_directories(home.skill().parent_path());
    write_text(home.skill(), "old");
    const Finished run = run_program({"install"});
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    // The word "old" doubles as a flag: where the earlier file must stay, no line about writing
    // SKILL.md may appear.
    EXPECT_EQ(run.out, ok_lines_for(home, c.skill_after != "old")) << c.what;
    EXPECT_EQ(read_text(home.skill()), c.skill_after) << c.what;
    // Compares the full list, so a second request or a retry fails as well as a wrong path. The
    // handler records the path before it replies, so the entry is there once the child has its
    // answer.
    EXPECT_EQ(wiki.answers.paths, std::vector<std::string>{SKILL_PATH}) << c.what;
  }
}

// A cut reply is treated like a blank one and not like an unreachable wiki: the hint is the empty
// one, and no built-in document is written although none exists.
TEST(InstallFromTheWiki, counts_a_reply_cut_short_in_its_body_as_empty) {
  Home home;
  const Listener listener = listen_loopback();
  // A raw socket is used because the reply must contradict its own header, which a regular HTTP
  // server would not send.
  std::thread wiki([&listener] {
    const int client = ::accept(listener.fd, nullptr, nullptr);
    // The request is read before the reply is sent, since closing a socket with unread input can
    // reset the connection and the client might then see a different failure.
    char buf[4096];
    (void)::recv(client, buf, sizeof buf, 0);
    // Promises 1000 bytes of body and delivers 24 before the close, so the client can tell that
    // the reply is incomplete.
    send_all(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"skill_source\":\"partial");
    ::close(client);
  });
  ScopedEnv origin("QORIN_VISTEL_WIKI_ORIGIN", "http://127.0.0.1:" + std::to_string(listener.port));
  const Finished run = run_program({"install"});
  // Joined before the descriptor is closed, because the thread still uses the listener by
  // reference. It ends only after the program has connected.
  wiki.join();
  ::close(listener.fd);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, EMPTY_HINT);
  EXPECT_FALSE(fs::exists(home.skill()));
}

TEST(InstallWithoutTheWiki, keeps_an_existing_document_and_writes_the_built_in_one_only_when_there_is_none) {
  TempDir certs;
  // The certificate made from these files is self-signed, so no authority vouches for it. The key
  // has no passphrase, which lets the server load it unattended.
  const std::string key = (certs.path / "key.pem").string(), cert = (certs.path / "cert.pem").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                         key + " -out " + cert + " >/dev/null 2>&1").c_str()), 0);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    // If the certificate were accepted, this text would end up in SKILL.md and fail the
    // comparisons with "mine" and with the built-in document.
    res.set_content(R"({"skill_source":"from an untrusted host"})", "application/json");
  });
  Serving serving(tls);
  httplib::Server missing;
  missing.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  Serving not_found(missing);

  struct Case {
    const char* what;
    std::string origin;
    std::string cause;  // a part of the HTTP client's description
  };
  const Case cases[] = {
      {"nothing listens", "http://127.0.0.1:" + std::to_string(closed_port()), "127.0.0.1"},
      {"status 404", "http://127.0.0.1:" + std::to_string(not_found.port), "404"},
      {"certificate not trusted", "https://127.0.0.1:" + std::to_string(serving.port), "certificate"},
  };
  for (const Case& c : cases) {
    // Each cause runs twice, because an existing file must be left alone while a missing one is
    // filled from the built-in document.
    for (const bool had_one : {true, false}) {
      Home home;
      ScopedEnv origin("QORIN_VISTEL_WIKI_ORIGIN", c.origin);
      if (had_one) {
        fs::create_directories(home.skill().parent_path());
        write_text(home.skill(), "mine");
      }
      const Finished run = run_program({"install"});
      const std::string what = std::string(c.what) + (had_one ? ", SKILL.md present" : ", none yet");
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_EQ(run.out, ok_lines_for(home, false)) << what;
      // The words inside the parentheses come from the HTTP client, so only the fixed text around
      // them is compared exactly. The call rfind(hint, 0) tests whether stderr starts with the
      // hint.
      const std::string hint = "Hint: wiki unreachable (";
      ASSERT_EQ(run.err.rfind(hint, 0), 0u) << what << run.err;
      const std::size_t end = run.err.find("); keeping any existing SKILL.md.\n");
      ASSERT_NE(end, std::string::npos) << what << run.err;
      // The search stops at the closing parenthesis, so that a cause such as "404" cannot be
      // matched by chance in the path of a later hint.
      EXPECT_NE(run.err.substr(0, end).find(c.cause), std::string::npos) << what << run.err;
      const std::string builtin_hint = "Hint: wrote the built-in SKILL.md to " + home.skill().string();
      if (had_one) {
        EXPECT_EQ(read_text(home.skill()), "mine") << what;
        EXPECT_EQ(run.err.find(builtin_hint), std::string::npos) << what;
      } else {
        const std::string builtin = read_text(home.skill());
        EXPECT_EQ(builtin.rfind("---\nname: qorin-vistel\n", 0), 0u) << what;
        EXPECT_NE(builtin.find("/api/toggle?name="), std::string::npos) << what;
        EXPECT_NE(run.err.find(builtin_hint), std::string::npos) << what << run.err;
      }
    }
  }
}

TEST(InstallHome, is_checked_before_anything_is_created_or_asked) {
  // Serves no document here; it is up so that the count of requests at the end can prove that the
  // wiki was not contacted.
  Wiki wiki;
  TempDir dir;
  write_text(dir.path / "a-file", "");
  fs::create_directories(dir.path / "busy");
  // A regular file with the name of the directory that install needs, which makes mkdir fail with
  // "File exists".
  write_text(dir.path / "busy/.bash_completion.d", "");
  struct Case {
    const char* what;
    std::optional<std::string> home;
    std::string err;
  };
  // The first four values are refused by looking at the string alone, and the last two fail in
  // mkdir. The byte 0xFF cannot occur in UTF-8, and such a HOME is reported as unset.
  const Case cases[] = {
      {"unset", std::nullopt, "ERROR: HOME unset\n"},
      {"not UTF-8", std::string("/tmp/qv-\xff"), "ERROR: HOME unset\n"},
      {"empty", std::string(""),
       "ERROR: HOME is empty; install needs the absolute path of your home directory\n"},
      {"relative", std::string("home/me"),
       "ERROR: HOME is relative (home/me); install needs the absolute path of your home directory\n"},
      {"a regular file", (dir.path / "a-file").string(),
       "ERROR: mkdir " + (dir.path / "a-file").string() +
           "/.claude/skills/qorin-vistel: Not a directory (os error 20)\n"},
      {"with a file where the completion directory goes", (dir.path / "busy").string(),
       "ERROR: mkdir " + (dir.path / "busy").string() +
           "/.bash_completion.d: File exists (os error 17)\n"},
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    const Finished run = run_program({"install"});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
  // Holds for the two mkdir failures as well, so both directories are made before the wiki is
  // asked.
  EXPECT_EQ(wiki.answers.requests(), 0u);
  EXPECT_FALSE(fs::exists("/tmp/qv-\xff"));
}

TEST(InstallHome, that_cannot_be_written_stops_install_with_the_system_error) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
  Home home;
  Wiki wiki;
  // Read and search permission without write: the directory can be entered, but mkdir inside it is
  // denied.
  fs::permissions(home.dir.path, fs::perms::owner_read | fs::perms::owner_exec);
  const Finished run = run_program({"install"});
  // Given back right after the run, so the directory is writable again before the checks and the
  // cleanup.
  fs::permissions(home.dir.path, fs::perms::owner_all);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ERROR: mkdir " + home.dir.path.string() +
                         "/.claude/skills/qorin-vistel: Permission denied (os error 13)\n");
  EXPECT_EQ(wiki.answers.requests(), 0u);
}

// HOME= used to write .claude and .bash_completion.d into whatever directory
// install ran in.
TEST(InstallHome, that_is_empty_or_relative_creates_nothing_in_the_working_directory) {
  Home home;
  Wiki wiki;
  wiki.answers.body = "doc";
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process and the child inherits it. Pointing it at
  // the scratch directory puts stray files where entries() will see them.
  fs::current_path(home.dir.path);
  for (const char* value : {"", "."}) {
    // Hides the value set by Home for one pass of the loop only; afterwards HOME names the scratch
    // directory again, which the last run relies on.
    ScopedEnv bad("HOME", value);
    const Finished run = run_program({"install"});
    EXPECT_EQ(run.status, 1) << value;
  }
  fs::current_path(before);
  // Has to come before the final run, which fills this same directory.
  EXPECT_TRUE(entries(home.dir.path).empty());
  EXPECT_EQ(wiki.answers.requests(), 0u);
  // The counterpart to the failures: with the same wiki and body but an absolute HOME, install
  // succeeds.
  const Finished run = run_program({"install"});  // the scratch HOME, absolute
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_text(home.skill()), "doc");
}

// A 300 MB reply used to be held whole and written out as the document.
TEST(InstallFromTheWiki, refuses_a_reply_larger_than_any_skill_document_and_keeps_the_old_one) {
  Home home;
  Wiki wiki;
  // 9 * 1024 * 1024 is 9437184 bytes, above 8 MB even when counted as 8388608. The text is not
  // blank and not JSON, so its size is the only ground for refusing it.
  wiki.answers.body = std::string(9 * 1024 * 1024, 'x');
  fs::create_directories(home.skill().parent_path());
  write_text(home.skill(), "mine");
  const Finished run = run_program({"install"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "Hint: the wiki's reply is larger than 8 MB, which no skill document is; keeping any existing "
            "SKILL.md.\n");
  EXPECT_EQ(read_text(home.skill()), "mine");
  EXPECT_EQ(run.out, ok_lines_for(home, false));
}

TEST(InstallWiki, origin_from_the_environment_must_be_https_or_a_loopback_http) {
  struct Case {
    std::string origin;
    std::string err;
  };
  // Plain http is accepted for loopback, which is what lets the Wiki fixture work. The second
  // origin has the right scheme and fails only because of its trailing slash.
  const Case cases[] = {
      {"http://example.com",
       "ERROR: QORIN_VISTEL_WIKI_ORIGIN: 'http://example.com' uses plain http://, which is accepted "
       "only for a loopback host; use https://\n"},
      {"https://wiki.example.org/",
       "ERROR: QORIN_VISTEL_WIKI_ORIGIN: 'https://wiki.example.org/' is not an origin: expected "
       "https://host or https://host:port, with no path and no trailing slash\n"},
  };
  for (const Case& c : cases) {
    Home home;
    ScopedEnv origin("QORIN_VISTEL_WIKI_ORIGIN", c.origin);
    const Finished run = run_program({"install"});
    EXPECT_EQ(run.status, 1) << c.origin;
    EXPECT_EQ(run.err, c.err);
    // The missing directory shows that the origin is checked before anything is created under
    // HOME.
    EXPECT_FALSE(fs::exists(home.dir.path / ".claude")) << c.origin;
  }
}

TEST(InstallFiles, are_replaced_on_a_second_run_and_nothing_else_is_left_beside_them) {
  Home home;
  Wiki wiki;
  wiki.answers.body = R"({"skill_source":"first"})";
  ASSERT_EQ(run_program({"install"}).status, 0);
  // Both runs produce the same script, so without this change a second run that skipped the file
  // would go unnoticed.
  write_text(home.completion(), "stale");
  wiki.answers.body = R"({"skill_source":"second"})";
  const Finished again = run_program({"install"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_text(home.skill()), "second");
  // The expected script is taken from the program itself, so this test needs no edit when the
  // completions change.
  const Finished script = run_program({"completions", "bash"});
  EXPECT_EQ(read_text(home.completion()), script.out);
  EXPECT_EQ(read_text(home.user_completion()), script.out);
  for (const fs::path& file : {home.skill(), home.completion(), home.user_completion()}) {
    // The {} is the end iterator, so this counts directory entries. Exactly one means that no
    // temporary file stayed next to the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1) << file;
  }
}

TEST(InstallFiles, replace_a_planted_link_instead_of_writing_through_it) {
  Home home;
  Wiki wiki;
  wiki.answers.body = "fresh";
  const fs::path victim = home.dir.path / "victim";
  write_text(victim, "precious");
  // All three targets point at the same file, so writing through any one of them would change
  // "precious".
  for (const fs::path& link : {home.skill(), home.completion(), home.user_completion()}) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(victim, link);
  }
  const Finished run = run_program({"install"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_text(victim), "precious");
  for (const fs::path& file : {home.skill(), home.completion(), home.user_completion()}) {
    EXPECT_FALSE(fs::is_symlink(file)) << file;
  }
  EXPECT_EQ(read_text(home.skill()), "fresh");
}

TEST(InstallFiles, that_cannot_be_written_end_install_with_the_system_error) {
  struct Case {
    const char* what;
    // A pointer to a member function, since the path depends on a Home that is created only inside
    // the loop.
    fs::path (Home::*blocked)() const;
  };
  // The copy for bash-completion is left out because its failure does not end install; the test
  // after this one covers it.
  const Case cases[] = {{"SKILL.md", &Home::skill}, {"completion script", &Home::completion}};
  for (const Case& c : cases) {
    Home home;
    Wiki wiki;
    wiki.answers.body = "doc";
    const fs::path target = (home.*c.blocked)();
    fs::create_directories(target / "in-the-way");  // a non-empty directory cannot be renamed over
    const Finished run = run_program({"install"});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, "ERROR: write " + target.string() + ": Is a directory (os error 21)\n") << c.what;
    // Only the closing line is ruled out, as SKILL.md comes first and may already be reported when
    // the completion script is the one blocked.
    EXPECT_EQ(run.out.find("install complete"), std::string::npos) << c.what;
    // The blocking directory must be the only entry, so a failed write leaves no temporary file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), {}), 1) << c.what;
  }
}

// The copy for bash-completion's loader is more than install promises: it
// failing used to end a install that had written everything else with 1.
TEST(InstallFiles, whose_extra_copy_for_bash_completion_cannot_be_written_warn_and_still_complete) {
  Home home;
  Wiki wiki;
  wiki.answers.body = "doc";
  fs::create_directories(home.user_completion() / "in-the-way");
  const Finished run = run_program({"install"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The line for the extra copy is missing, yet the closing line is there. The script that was
  // written is offered on stderr as something to source by hand.
  EXPECT_EQ(run.out, "OK: wrote " + home.skill().string() + "\nOK: wrote " + home.completion().string() +
                         "\nOK: qorin-vistel install complete\n");
  EXPECT_EQ(run.err, "(warning) no copy where bash-completion loads it: write " + home.user_completion().string() +
                         ": Is a directory (os error 21)\nHint: add `source " + home.completion().string() +
                         "` to ~/.bashrc to complete qorin-vistel in bash\n");
  EXPECT_EQ(read_text(home.skill()), "doc");
  EXPECT_FALSE(read_text(home.completion()).empty());
}

// A wiki that takes the connection and never answers used to hold install,
// silent, for ever.
TEST(InstallWithoutTheWiki, gives_up_on_one_that_sends_nothing_at_the_time_limit) {
  Home home;
  // Shortens the wait to 1000 ms, which the message below reports as "1 s".
  ScopedEnv limit("QV_TEST_DOWNLOAD_TIME_LIMIT_MS", "1000");
  // Nothing calls accept, but the kernel completes connections to a listening socket by itself.
  // The child therefore connects, sends its request and waits.
  const Listener silent = listen_loopback();
  ScopedEnv origin("QORIN_VISTEL_WIKI_ORIGIN", "http://127.0.0.1:" + std::to_string(silent.port));
  const Finished run = run_program({"install"});
  ::close(silent.fd);
  EXPECT_EQ(run.status, 0) << run.err;
  // Only the start of stderr is compared, since this HOME has no SKILL.md and the hint about the
  // built-in document may follow.
  EXPECT_EQ(run.err.rfind("Hint: wiki unreachable (nothing received for 1 s; gave up); keeping any existing SKILL.md.\n", 0),
            0u)
      << run.err;
  EXPECT_NE(run.out.find("install complete"), std::string::npos);
}

// The child is the running program, found through /proc/self/exe. The
// stand-in wiki, answering before the child starts, unlinks the program's
// file, so the kernel names it "PATH (deleted)": what sits at that name
// decides how the child fares.
TEST(InstallCompletions, that_cannot_be_made_are_reported_and_install_still_completes) {
  struct Case {
    const char* what;
    std::optional<std::string> at_deleted_name;  // a script, or nothing there
    std::string err;
  };
  // In the first script the shell's printf turns \377 into the byte 0xFF. That is not valid UTF-8,
  // so the report shows U+FFFD, the bytes EF BF BD, in its place.
  const Case cases[] = {
      {"the child fails", "printf 'no \\377 shell\\n' >&2\nexit 3\n",
       "ERROR: completions failed: no \xEF\xBF\xBD shell\n\n"},  // the child's own line break kept
      {"the child cannot start", std::nullopt,
       "ERROR: completions exec: No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    Home home;
    TempDir bin;
    // A private copy, because the test deletes the program's file during the run and QV_BINARY
    // must remain for the other tests.
    const fs::path program = bin.path / "qv";
    fs::copy_file(QV_BINARY, program);
    fs::permissions(program, fs::perms::owner_all);
    Wiki wiki;
    wiki.answers.body = "doc";
    // Deleting from inside the request fixes the moment: the program is already running, and it
    // starts its child only after this reply. The captured variables outlive the run because
    // run_process waits for it.
    wiki.answers.on_request = [&] {
      fs::remove(program);
      if (c.at_deleted_name) write_script(bin.path, "qv (deleted)", *c.at_deleted_name);
    };
    fs::create_directories(home.completion().parent_path());
    write_text(home.completion(), "kept");
    // run_process with an explicit path, as the copy has to be the program that runs.
    const Result<ProcessOutcome> run = run_process(program.string(), {"install"});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run.value().exit_code, 0) << c.what;
    EXPECT_EQ(run.value().err, c.err) << c.what;
    EXPECT_EQ(run.value().out, "OK: wrote " + home.skill().string() + "\nOK: qorin-vistel install complete\n")
        << c.what;
    // A failed child must not cost the user the script already in place, so the earlier file is
    // neither removed nor emptied.
    EXPECT_EQ(read_text(home.completion()), "kept") << c.what;
    EXPECT_FALSE(fs::exists(home.user_completion())) << c.what;
  }
}

// Types a partial command line and a Tab into an interactive login bash on
// a pseudo-terminal, and prints what the line became.
constexpr const char* LOGIN_BASH_DRIVER = R"PY(
import os, pty, select, sys, time
home, bin_dir = sys.argv[1], sys.argv[2]
env = {"HOME": home, "PATH": bin_dir + ":/usr/bin:/bin", "TERM": "dumb"}
pid, fd = pty.fork()
if pid == 0:
    os.chdir(home)
    os.execve("/bin/bash", ["bash", "-l", "-i"], env)
seen = b""
def wait_for(text, limit=60):
    global seen
    end = time.time() + limit
    while text not in seen and time.time() < end:
        if select.select([fd], [], [], 0.2)[0]:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                break
    return text in seen
os.write(fd, b"echo READY-$((20+22))\n")
wait_for(b"READY-42")
seen = b""
os.write(fd, b"qorin-vistel tog\t")
wait_for(b"toggle ", 20)
print(seen.decode(errors="replace"))
os.write(fd, b"\x15exit\n")
os.waitpid(pid, 0)
)PY";

TEST(InstallCompletions, are_picked_up_by_a_new_login_bash) {
  Home home;
  // An unreachable wiki is enough here, since the completion files do not depend on it.
  ScopedEnv origin("QORIN_VISTEL_WIKI_ORIGIN", "http://127.0.0.1:" + std::to_string(closed_port()));
  ASSERT_EQ(run_program({"install"}).status, 0);
  TempDir bin;
  // The link gives the program the command name under which the completion is registered; the
  // driver puts this directory first in PATH.
  fs::create_symlink(QV_BINARY, bin.path / "qorin-vistel");
  // The driver first waits for READY-42, which the echo of the typed line cannot contain because
  // it shows $((20+22)), so bash is known to be taking commands before the Tab is sent. At the
  // end, \x15 (Ctrl-U) clears the half-typed line so that exit runs by itself.
  const Result<ProcessOutcome> shell =
      run_process("python3", {"-c", LOGIN_BASH_DRIVER, home.dir.path.string(), bin.path.string()});
  ASSERT_TRUE(shell) << shell.error();
  // Only "tog" was typed, so the rest of the word comes from completion. The trailing space
  // matters too: bash adds it once a single match is left.
  EXPECT_NE(shell.value().out.find("qorin-vistel toggle "), std::string::npos)
      << shell.value().out << shell.value().err;
}

}  // namespace
}  // namespace qv::test
