// `qorin-vistel snapshot` against a running preview. The browser side is
// played here by a thread that polls api/events as a page does and answers
// the picture request, so the hand-over itself is checked without a browser
// (web/test/live.test.mjs checks the real pages).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "support.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// The eight signature bytes are followed by plain text, which the preview takes as a picture
// although it refuses "<svg/>" in the SnapshotRoutes test. Tests compare what was written with
// these 23 bytes, so nothing on the way may alter them.
const std::string PNG_BYTES = std::string("\x89PNG\r\n\x1a\n", 8) + "pretend picture";

// Built by hand because http() sends no body. The length is taken from the body, so an empty one
// is announced as 0 and the server waits for nothing more.
HttpResult post(int port, const std::string& target, const std::string& body) {
  return http_raw(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                            "Content-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body);
}

// Where the page a picture was handed to answers it: its id and the token it came with.
std::string answer_target(const nlohmann::json& ask) {
  // dump() turns the numeric id into its digits, while the token is read with get, since dump()
  // would leave JSON quotes around it in the URL.
  return "/api/snapshot/" + ask["id"].dump() + "?token=" + ask["token"].get<std::string>();
}

// Polls like an open page; answers each picture request with
// `answer(port, target, ask)`, the target being answer_target(ask).
class FakePage {
 public:
  using Answer = std::function<void(int port, const std::string& target, const nlohmann::json& ask)>;
  // The thread starts polling inside the initialiser, and the constructor returns after the first
  // finished poll or after ten seconds. Declare the page after its Viewer, so that it is destroyed
  // first: once the preview is gone http() gives an empty body, parse throws, and an exception
  // leaving a thread ends the whole test program.
  FakePage(int port, Answer answer) : thread_([this, port, answer] {
      while (!stop_) {
        const nlohmann::json events = nlohmann::json::parse(http(port, "GET", "/api/events").body);
        if (events.contains("snapshot")) {
          // Noted before the answer goes out, so a command that ended because of that answer finds
          // its ask already in the list.
          asks_.push_back(events["snapshot"]);
          answer(port, answer_target(events["snapshot"]), events["snapshot"]);
        }
        ++polls_;
        std::this_thread::sleep_for(100ms);
      }
    }) {
    // The server counts a page as open once it has seen a poll.
    eventually([this] { return polls_.load(); }, [](int polls) { return polls > 0; });
  }
  // The flag is looked at once a round, so the join may last for one poll, one answer and the 100
  // ms pause. Without the join, destroying a running std::thread would terminate the program.
  ~FakePage() {
    stop_ = true;
    thread_.join();
  }
  std::vector<nlohmann::json> asks() const { return asks_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> polls_{0};
  std::vector<nlohmann::json> asks_;
  // Must stay the last member: members are initialised in the order of declaration, and the thread
  // uses the other three from its first round.
  std::thread thread_;
};

// Follows one picture all the way: the command asks the preview, the page's next poll brings the
// ask, the page uploads the bytes, and the command writes them to OUT.
TEST(SnapshotCommand, writes_the_picture_an_open_page_sends_for_the_asked_view_and_size) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  Viewer viewer({"view", (dir.path / "m.glb").string(), "--no-tab"});
  FakePage page(viewer.port(), [](int port, const std::string& target, const nlohmann::json&) {
    post(port, target, PNG_BYTES);
  });
  const fs::path out = dir.path / "out.png";
  const Finished run = run_program({"snapshot", out.string(), "--port", std::to_string(viewer.port()), "--view",
                                    "top", "--width", "320", "--height", "200"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_text(out), PNG_BYTES);
  // Stops the test here if the count is wrong, since the lines below index the first ask. The page
  // polls repeatedly, so this also shows that one command led to one ask.
  ASSERT_EQ(page.asks().size(), 1u);
  EXPECT_EQ(page.asks()[0]["view"], "top");
  EXPECT_EQ(page.asks()[0]["width"], 320);
  EXPECT_EQ(page.asks()[0]["height"], 200);
}

TEST(SnapshotCommand, reports_what_the_page_could_not_draw) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  Viewer viewer({"view", (dir.path / "m.glb").string(), "--no-tab"});
  FakePage page(viewer.port(), [](int port, const std::string& target, const nlohmann::json&) {
    // The target already carries "?token=", hence the "&". The message travels in the query with
    // an empty body, and its %20 must come back as spaces in the command's error.
    post(port, target + "&error=nothing%20to%20draw", "");
  });
  const Finished run = run_program({"snapshot", (dir.path / "out.png").string(), "--port",
                                    std::to_string(viewer.port())});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "ERROR: snapshot failed: the page could not draw it: nothing to draw\n");
}

// A command stopped while it waits takes its picture back: left queued, it
// held a place in the preview's queue that no one would ever collect.
TEST(SnapshotCommand, that_is_interrupted_withdraws_its_picture) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  Viewer viewer({"view", (dir.path / "m.glb").string(), "--no-tab"});
  // Zero stands for "not asked yet", so the test relies on ids that are not zero. The page stores
  // the id and sends no answer, which keeps the command waiting until the signal comes.
  std::atomic<long long> asked{0};
  FakePage page(viewer.port(), [&asked](int, const std::string&, const nlohmann::json& ask) { asked = ask["id"].get<long long>(); });
  for (const int signal_number : {SIGINT, SIGTERM}) {
    // Reset for the second signal, or its wait would end at once with the id of the first round.
    asked = 0;
    std::vector<std::string> args = {QV_BINARY, "snapshot", (dir.path / "out.png").string(), "--port",
                                     std::to_string(viewer.port())};
    // posix_spawn takes writable pointers ended by a null one. They point into args, which must
    // stay unchanged until the spawn. run_program would not do here, as it returns after the
    // command has ended.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QV_BINARY, &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    // The signal must not be sent before the page has the ask; earlier, the command might have no
    // picture queued and the test would prove nothing.
    const long long id = eventually([&] { return asked.load(); }, [](long long v) { return v != 0; });
    ASSERT_NE(id, 0) << "the page was never asked";
    ::kill(pid, signal_number);
    // Once the command has been reaped, whatever it sent to withdraw the picture has been sent, so
    // the preview is then asked a single time.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "ends as the signal would";
    // The same reply as for an id that was never given out, such as 999 in the SnapshotRoutes
    // test.
    EXPECT_EQ(http(viewer.port(), "GET", "/api/snapshot/" + std::to_string(id)).body,
              R"({"error":"unknown snapshot )" + std::to_string(id) + R"(","ok":false})");
  }
}

// OUT is written as a shell's `>` writes it; a name that can never take a
// picture is refused before the page is asked to draw.
TEST(SnapshotOutput, goes_through_what_the_name_is_and_is_refused_early_where_it_cannot_be_written) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  Viewer viewer({"view", (dir.path / "m.glb").string(), "--no-tab"});
  FakePage page(viewer.port(), [](int port, const std::string& target, const nlohmann::json&) {
    post(port, target, PNG_BYTES);
  });
  // Longer than the 23 bytes of the picture: a write that did not cut the file would leave 977 of
  // these behind it.
  write_text(dir.path / "old.png", std::string(1000, 'x'));
  write_text(dir.path / "target.png", "");
  fs::create_symlink(dir.path / "target.png", dir.path / "link.png");
  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  std::string from_pipe;
  // Opening a FIFO for reading blocks until someone opens it for writing, so this needs its own
  // thread. The loop ends when read gives 0, after the writer has closed.
  std::thread reader([&] {
    const int fd = ::open((dir.path / "pipe").c_str(), O_RDONLY);
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) from_pipe.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  });
  struct Case {
    std::string what;
    std::string out;
    int status;
    std::string err;                     // "" for success
    std::function<std::string()> landed;  // what the picture became, read back
  };
  const std::string d = dir.path.string();
  const Case cases[] = {
      {"a new file", d + "/new.png", 0, "", [&] { return read_text(dir.path / "new.png"); }},
      {"a longer file is cut to the picture", d + "/old.png", 0, "", [&] { return read_text(dir.path / "old.png"); }},
      {"a link is written through and stays a link", d + "/link.png", 0, "",
       [&] { return fs::is_symlink(dir.path / "link.png") ? read_text(dir.path / "target.png") : "replaced"; }},
      {"a FIFO is written into", d + "/pipe", 0, "", [&] {
         // The join comes before from_pipe is read, as the thread may still be appending to it
         // when the command ends.
         reader.join();
         return fs::is_fifo(dir.path / "pipe") ? from_pipe : "replaced";
       }},
      {"a full device", "/dev/full", 2, "ERROR: write /dev/full: No space left on device (os error 28)\n", nullptr},
      {"a directory", d, 2, "ERROR: write " + d + ": Is a directory (os error 21)\n", nullptr},
      {"a missing folder", d + "/no/such.png", 2,
       "ERROR: write " + d + "/no/such.png: No such file or directory (os error 2)\n", nullptr},
      {"a file where the folder should be", d + "/old.png/x.png", 2,
       "ERROR: write " + d + "/old.png/x.png: Not a directory (os error 20)\n", nullptr},
  };
  for (const Case& c : cases) {
    const std::size_t asked_before = page.asks().size();
    const Finished run = run_program({"snapshot", c.out, "--port", std::to_string(viewer.port())});
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, c.err) << c.what;
    if (c.landed) EXPECT_EQ(c.landed(), PNG_BYTES) << c.what;
    // The refused names must leave the count of asks as it was. /dev/full is left out because it
    // opens normally and fails when bytes are written, by which time the page has been asked.
    if (c.status != 0 && c.out != "/dev/full") EXPECT_EQ(page.asks().size(), asked_before) << c.what << ": page asked";
  }
  if (reader.joinable()) reader.join();

  const Finished to_stdout = run_program({"snapshot", "-", "--port", std::to_string(viewer.port())});
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, PNG_BYTES) << "the picture alone on standard output";
  EXPECT_FALSE(fs::exists("-"));
}

TEST(SnapshotRoutes, refuse_bad_asks_and_uploads_that_are_not_pictures) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  Viewer viewer({"view", (dir.path / "m.glb").string(), "--no-tab"});
  const int port = viewer.port();
  // No FakePage here: the test polls by hand, so it decides when an ask is collected.
  http(port, "GET", "/api/events");  // a page is open
  struct Case {
    std::string target;
    std::string error;
  };
  // 0 and 8193 lie one step outside the range, and "12px" must be refused as a whole rather than
  // read as 12.
  const Case asks[] = {
      {"/api/snapshot?view=diagonal", "unknown view: diagonal"},
      {"/api/snapshot?width=0", "width must be 1 to 8192"},
      {"/api/snapshot?height=8193", "height must be 1 to 8192"},
      {"/api/snapshot?width=12px", "width must be 1 to 8192"},
  };
  for (const Case& c : asks) {
    EXPECT_EQ(post(port, c.target, "").body, R"({"error":")" + c.error + R"(","ok":false})") << c.target;
  }
  // The picture as a page gets it, with the token its answer brings.
  const auto handed_out = [port] {
    post(port, "/api/snapshot?view=left", "");
    return nlohmann::json::parse(http(port, "GET", "/api/events").body)["snapshot"];
  };
  const nlohmann::json asked = handed_out();
  const std::string id = asked["id"].dump();
  // The upload itself is answered with ok; the complaint goes to whoever fetches the picture by
  // its id.
  EXPECT_EQ(post(port, answer_target(asked), "<svg/>").body, R"({"ok":true})");
  EXPECT_EQ(http(port, "GET", "/api/snapshot/" + id).body,
            R"({"error":"the page sent something that is not a PNG","ok":false})");
  // A page's message is percent-decoded; bytes that are not UTF-8 must not break the JSON.
  const nlohmann::json second_ask = handed_out();
  const std::string second = second_ask["id"].dump();
  // %FF becomes the lone byte FF, which is not UTF-8 and comes back as U+FFFD, the bytes EF BF BD
  // below; %20 becomes a space.
  post(port, answer_target(second_ask) + "&error=bad%FF%20bytes", "");
  EXPECT_EQ(http(port, "GET", "/api/snapshot/" + second).body,
            "{\"error\":\"the page could not draw it: bad\xEF\xBF\xBD bytes\",\"ok\":false}");
  EXPECT_EQ(http(port, "GET", "/api/snapshot/999").body, R"({"error":"unknown snapshot 999","ok":false})");
  // Unanswered requests are capped: each may come to hold a picture.
  std::string refused;
  // Nobody polls during this loop, so the asks pile up. It ends at the first refusal, which has to
  // come within twenty asks; the exact cap is not fixed here.
  for (int i = 0; i < 20 && refused.empty(); ++i) {
    const nlohmann::json reply = nlohmann::json::parse(post(port, "/api/snapshot", "").body);
    if (!reply["ok"].get<bool>()) refused = reply["error"];
  }
  EXPECT_EQ(refused, "too many pictures waiting; try again shortly");
  EXPECT_EQ(http(port, "POST", "/api/events").status, 404);
  EXPECT_EQ(http(port, "GET", "/api/snapshot").status, 404);
}

TEST(EventsRoute, counts_versions_of_the_file_and_leaves_state_and_manifest_alone) {
  TempDir dir;
  const fs::path svg = dir.path / "d.svg";
  write_text(svg, "<svg/>");
  Viewer viewer({"view", svg.string(), "--no-tab"});
  const int port = viewer.port();
  const std::string state = http(port, "GET", "/api/state").body;
  const std::string manifest = http(port, "GET", "/api/manifest").body;
  const HttpResult first = http(port, "GET", "/api/events");
  const nlohmann::json heard = nlohmann::json::parse(first.body);
  EXPECT_EQ(heard["revision"], 0);
  EXPECT_EQ(first.header("Cache-Control"), "no-store");
  write_text(svg, "<svg width='2'/>");
  nlohmann::json now = heard;
  // Up to 50 rounds of 100 ms, about five seconds, for the preview to notice the new file.
  for (int i = 0; i < 50 && now["revision"] != 1; ++i) {
    std::this_thread::sleep_for(100ms);
    now = nlohmann::json::parse(http(port, "GET", "/api/events").body);
  }
  // Compares the whole object: the preview value must be the same as before, and no snapshot key
  // may appear when nothing was asked.
  EXPECT_EQ(now, (nlohmann::json{{"preview", heard["preview"]}, {"revision", 1}}));
  EXPECT_EQ(http(port, "GET", "/api/state").body, state);
  EXPECT_EQ(http(port, "GET", "/api/manifest").body, manifest);
}

}  // namespace
}  // namespace qv::test
