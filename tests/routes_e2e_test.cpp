// The route table against the running program: real requests on the port
// it announces.
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fstream>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "support.h"
#include "view/route_table.h"

namespace qv::test {
namespace {

// The explicit length 8 keeps the three NUL bytes, which a plain literal would end at. The text
// after them puts "bina" where a glTF header holds its total length, so the header declares far
// more than the 21 bytes there are, and the model is still expected back whole.
const std::string MODEL_BYTES = std::string("glTF\x02\0\0\0", 8) + "binary \xff body";

// The directory is declared before the viewer, so it is destroyed after it: the program never
// outlives the place its file lies in.
struct Preview {
  TempDir dir;
  std::unique_ptr<Viewer> viewer;
  // The test for ".svg" is case-sensitive, unlike the program's choice of kind. "Drawing.SVG" is
  // therefore written with MODEL_BYTES and yet previewed as an SVG, which shows that the name
  // decides and not the content.
  explicit Preview(const std::string& file, std::vector<std::string> extra = {}) {
    write_text(dir.path / file, file.ends_with(".svg") ? "<svg xmlns='http://www.w3.org/2000/svg'/>" : MODEL_BYTES);
    std::vector<std::string> args{"view", (dir.path / file).string(), "--no-tab"};
    args.insert(args.end(), extra.begin(), extra.end());
    viewer = std::make_unique<Viewer>(args);
  }
  HttpResult get(const std::string& target) { return http(viewer->port(), "GET", target); }
};

// One row of the table: a request and what its reply must carry. The header values are compared as
// exact strings, and an empty cache_control stands for a reply from which no value is expected.
struct RouteCase {
  std::string method;
  std::string target;
  int status;
  std::string content_type;
  std::string cache_control;
};

// googletest finds this by argument-dependent lookup and names a failing row by it, as in "GET
// /favicon.sv", instead of dumping the bytes of the struct.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.method << ' ' << c.target; }

// The program is started once for a whole suite, not once per row, so the rows share its state and
// must not depend on their order. A row that changed what another row checks would make the result
// depend on which ran first.
class ModelPreviewRoutes : public ::testing::TestWithParam<RouteCase> {
 protected:
  static inline std::unique_ptr<Preview> preview;
  static void SetUpTestSuite() { preview = std::make_unique<Preview>("model.glb"); }
  // Ends the program with the suite. Left to the static's own destructor, it would run on beside
  // the later tests until the process exits.
  static void TearDownTestSuite() { preview.reset(); }
};

TEST_P(ModelPreviewRoutes, answer_with_the_tabled_status_and_header_lines) {
  const RouteCase& c = GetParam();
  const HttpResult r = http(preview->viewer->port(), c.method, c.target);
  EXPECT_EQ(r.status, c.status) << r.head;
  // Exactly one: a default type added by the HTTP library next to the route's own would still pass
  // the comparison of values below.
  EXPECT_EQ(r.count("Content-Type"), 1) << r.head;
  EXPECT_EQ(r.header("Content-Type"), c.content_type);
  EXPECT_EQ(r.header("Cache-Control"), c.cache_control);
  // Counts cannot be negative, so a sum of 0 means that each of the four headers is absent.
  EXPECT_EQ(r.count("Content-Encoding") + r.count("ETag") + r.count("Access-Control-Allow-Origin") +
                r.count("Accept-Ranges"),
            0)
      << r.head;
  // A reply to HEAD carries no body, so its text is checked for the other methods only.
  if (c.status == 404 && c.method != "HEAD") {
    EXPECT_EQ(r.body, "not found");
  }
}

// HTML has its charset in lower case and TEXT in upper case. Both are matched exactly as sent, so
// making them alike here would break the tests.
const std::string HTML = "text/html; charset=utf-8";
const std::string JSON = "application/json";
const std::string TEXT = "text/plain; charset=UTF-8";
const std::string DAY = "public, max-age=86400";

// The rows fix how a target is matched: the query is cut off first, then the path must be equal
// byte for byte. Case, a trailing slash, ".." and percent-encoding are not normalised, so
// "/%66avicon.svg" misses although %66 is "f". A known path with the wrong method gives 404 and
// not 405, and HEAD is not answered as a GET.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelPreviewRoutes,
    ::testing::Values(
        RouteCase{"GET", "/", 200, HTML, "no-store"},
        RouteCase{"GET", "/index.html?x=1&y", 200, HTML, "no-store"},
        RouteCase{"GET", "/favicon.svg", 200, "image/svg+xml", ""},
        RouteCase{"GET", "/model.glb", 200, "model/gltf-binary", "no-store"},
        RouteCase{"GET", "/model.glb?raw=1", 200, "model/gltf-binary", "no-store"},
        RouteCase{"GET", "/viewer/qorin-3d-viewer.min.js", 200, "application/javascript", DAY},
        RouteCase{"GET", "/viewer/style.css", 200, "text/css", DAY},
        RouteCase{"GET", "/api/manifest", 200, JSON, ""},
        RouteCase{"GET", "/api/state?poll=1", 200, JSON, "no-store"},
        RouteCase{"POST", "/api/toggle", 200, JSON, ""},
        RouteCase{"GET", "/image.svg", 404, TEXT, ""},
        RouteCase{"GET", "/INDEX.html", 404, TEXT, ""},
        RouteCase{"GET", "/index.html/", 404, TEXT, ""},
        RouteCase{"GET", "//", 404, TEXT, ""},
        RouteCase{"GET", "/favicon.sv", 404, TEXT, ""},
        RouteCase{"GET", "/viewer/../favicon.svg", 404, TEXT, ""},
        RouteCase{"GET", "/%66avicon.svg", 404, TEXT, ""},
        RouteCase{"GET", "/api/toggle?name=axes&on=0", 404, TEXT, ""},
        RouteCase{"GET", "/api/reveal", 404, TEXT, ""},
        RouteCase{"POST", "/", 404, TEXT, ""},
        RouteCase{"POST", "/api/state", 404, TEXT, ""},
        RouteCase{"HEAD", "/", 404, TEXT, ""},
        RouteCase{"PUT", "/", 404, TEXT, ""},
        RouteCase{"DELETE", "/model.glb", 404, TEXT, ""},
        RouteCase{"OPTIONS", "/", 404, TEXT, ""},
        RouteCase{"PATCH", "/api/toggle", 404, TEXT, ""},
        RouteCase{"HEAD", "/model.glb", 404, TEXT, ""},
        // Methods the HTTP library itself does not know.
        RouteCase{"FOO", "/", 404, TEXT, ""},
        RouteCase{"PROPFIND", "/model.glb", 404, TEXT, ""},
        RouteCase{"get", "/", 404, TEXT, ""},
        RouteCase{"post", "/api/toggle?name=axes&on=1", 404, TEXT, ""}));

TEST_F(ModelPreviewRoutes, send_embedded_assets_byte_for_byte_without_compression) {
  const int port = preview->viewer->port();
  // Written by hand so that it can offer compression and ask for the first ten bytes. Both must be
  // ignored: the reply is 200 and not 206, with the whole script and no Content-Encoding.
  const HttpResult script = http_raw(port,
      "GET /viewer/qorin-3d-viewer.min.js HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip, deflate, br\r\n"
      "Range: bytes=0-9\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(script.status, 200);
  // Compared with the file on disk, so a program built with an older copy of the asset fails here
  // too.
  EXPECT_EQ(script.body, read_text(QV_VIEWER_JS));
  EXPECT_EQ(script.header("Content-Length"), std::to_string(script.body.size()));
  EXPECT_EQ(script.count("Content-Encoding"), 0);
  EXPECT_EQ(preview->get("/viewer/style.css").body, read_text(QV_SOURCE_DIR "/web/style.css"));
  EXPECT_EQ(preview->get("/favicon.svg").body, read_text(QV_SOURCE_DIR "/web/favicon.svg"));
  EXPECT_EQ(preview->get("/model.glb").body, MODEL_BYTES);
}

// Every GET row the server tables, over the wire as the pages and shells see
// it: the rows the literal table above leaves out (decoders, parts, health,
// events) included, on both kinds of preview.
TEST(RouteTableOverTheWire, every_get_row_answers_200_with_its_header_lines) {
  for (const auto& [file, kind] : {std::pair{"model.glb", SourceKind::Glb}, std::pair{"d.svg", SourceKind::Svg}}) {
    Preview preview(file);
    for (const Route& route : route_table()) {
      // A path ending in "{id}" is a pattern and needs the id of something that exists, so it
      // cannot be requested as it stands.
      if (route.method != "GET" || route.path.ends_with("{id}")) continue;
      const std::string path(route.path);
      // The addresses are compared, not the contents, so find_route must point into the very table
      // this loop walks. If route_table() returned a copy, each row would be skipped and the test
      // would pass without a single request.
      if (find_route("GET", path, kind) != &route) continue;  // another kind's row
      SCOPED_TRACE(std::string(file) + " " + path);
      const HttpResult r = preview.get(path);
      EXPECT_EQ(r.status, 200) << r.head;
      EXPECT_EQ(r.count("Content-Type"), 1) << r.head;
      EXPECT_EQ(r.header("Content-Type"), route.content_type);
      EXPECT_EQ(r.header("Cache-Control"), route.cache_control);
    }
  }
}

TEST(PagePreview, fills_title_zup_and_version_into_the_model_page) {
  // The title carries markup, both kinds of quote and a placeholder of the page itself. The
  // expected text escapes the double quotes but leaves the apostrophe, and the __VERSION__ inside
  // the title comes out as 0.1.0 like the page's own.
  Preview preview("m.glb", {"--title", "<b>&\"it's\" __VERSION__</b>", "--kicad"});
  const std::string page = preview.get("/").body;
  const std::string escaped = "&lt;b&gt;&amp;&quot;it's&quot; 0.1.0&lt;/b&gt;";
  EXPECT_NE(page.find("<title>vistel — " + escaped + "</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<div id=\"title-text\" class=\"heading\">" + escaped + "</div>"), std::string::npos);
  for (const char* placeholder : {"__TITLE__", "__VERSION__", "__APPLY_ZUP__"}) {
    EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
  }
  // --kicad turns the Z-up conversion off; the second preview, started without it, shows that it
  // is on by default.
  EXPECT_NE(page.find("const APPLY_ZUP = false;"), std::string::npos);
  Preview zup("m.glb");
  EXPECT_NE(zup.get("/index.html").body.find("const APPLY_ZUP = true;"), std::string::npos);
}

TEST(SvgPreview, serves_the_svg_page_and_image_and_refuses_the_model_path) {
  Preview preview("Drawing.SVG");
  EXPECT_EQ(preview.get("/model.glb").status, 404);
  const HttpResult image = preview.get("/image.svg");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.header("Content-Type"), "image/svg+xml");
  EXPECT_NE(preview.get("/").body.find("<title>vistel (svg) — Drawing.SVG</title>"), std::string::npos);
  // The two keys are matched as neighbours in one string, so this also depends on the manifest's
  // keys being written in alphabetical order with no spaces.
  EXPECT_NE(preview.get("/api/manifest").body.find(R"("contentUrl":"image.svg","kind":"svg")"),
            std::string::npos);
}

TEST(PreviewedFile, is_read_at_every_request_and_a_missing_file_gives_500) {
  Preview preview("model.glb");
  const fs::path file = preview.dir.path / "model.glb";
  // Removed only after the program has started, so the failure can come from the request alone and
  // not from a check at startup.
  fs::remove(file);
  const HttpResult missing = preview.get("/model.glb");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body, "read err: No such file or directory (os error 2)");
  EXPECT_EQ(missing.header("Content-Type"), "text/plain; charset=UTF-8");
  // A good reply for this path carries "no-store"; the error must not take over the header of its
  // route.
  EXPECT_EQ(missing.count("Cache-Control"), 0);
  EXPECT_EQ(preview.get("/").status, 200);
  write_text(file, "changed");
  EXPECT_EQ(preview.get("/model.glb").body, "changed");
}

// Read whole at every request, a 1 GiB model cost 1 GiB per request, and
// the reading went on after the client had gone.
TEST(PreviewedFile, is_streamed_from_disk_and_the_reading_stops_when_the_client_goes) {
  Preview preview("model.glb");
  const fs::path file = preview.dir.path / "model.glb";
  constexpr off_t GIB = off_t(1) << 30;
  {
    // The text is no glTF header, so no declared length cuts the reply short, and Content-Length
    // has to be the size of the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "not a binary glTF";
  }
  fs::resize_file(file, GIB);  // sparse: costs no disk
  const int fd = connect_loopback(preview.viewer->port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "GET /model.glb HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  std::string head;
  char buf[65536];
  // Reads up to the first bytes of the file and then no further, so the server is in the middle of
  // the body when the socket is closed.
  while (head.find("not a binary glTF") == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A closed or failed connection ends the test here; without this the loop would spin, or
    // append with a negative size.
    ASSERT_GT(n, 0);
    head.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_NE(head.find("Content-Length: " + std::to_string(GIB)), std::string::npos) << head.substr(0, 300);
  ::close(fd);
  EXPECT_EQ(preview.get("/api/state").status, 200);
  // rchar counts the bytes the process has asked for through read calls, whether or not a disk was
  // touched, so the holes of a sparse file count as well. It includes whatever else the program
  // has read since its start, which is why the limit below is loose.
  const auto read_by_server = [&] {
    std::ifstream io("/proc/" + std::to_string(preview.viewer->pid()) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value && key != "rchar:") {}
    return value;
  };
  // The reading stops with the client: nowhere near the whole file.
  const long long settled = eventually(read_by_server, [&, last = -1LL](long long now) mutable {
    // Settled means two equal readings in a row. As last starts at -1, which no count can be, the
    // first reading never passes for settled.
    const bool still = now == last;
    last = now;
    return still;
  });
  // An eighth of the file, 128 MiB: far above what the socket buffers take in, far below a reading
  // that ran to the end.
  EXPECT_LT(settled, GIB / 8);
  std::ifstream status("/proc/" + std::to_string(preview.viewer->pid()) + "/status");
  std::string line;
  long long rss_kb = 0;
  while (std::getline(status, line)) {
    // What follows the six characters of "VmRSS:" is padding, a number and " kB"; stoll skips the
    // padding and stops at the unit. The limit of 256 * 1024 kB is a quarter of the file.
    if (line.starts_with("VmRSS:")) rss_kb = std::stoll(line.substr(6));
  }
  EXPECT_LT(rss_kb, 256 * 1024) << "the file is not held in memory";
}

TEST(PreviewedFile, that_is_replaced_by_a_fifo_is_refused_and_a_model_is_sent_as_long_as_its_header_says) {
  Preview preview("model.glb");
  const fs::path file = preview.dir.path / "model.glb";
  fs::remove(file);
  // Opening a FIFO to read normally blocks until somebody writes to it, and nobody does here, so a
  // server that simply opened the path would hang instead of answering.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const HttpResult fifo = preview.get("/model.glb");
  EXPECT_EQ(fifo.status, 500);
  EXPECT_EQ(fifo.body, "read err: not a regular file");
  fs::remove(file);
  // A 20-byte model followed by bytes that are no part of it.
  const std::string model = std::string("glTF\x02\0\0\0\x14\0\0\0", 12) + "8 bytes.";
  // The length field \x14 is 20: a 12-byte header and the 8 characters of "8 bytes.". The file has
  // 4116 bytes, and only the first 20 may be sent.
  write_text(file, model + std::string(4096, 'z'));
  const HttpResult served = preview.get("/model.glb");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, model);
}

TEST(Manifest, describes_a_local_preview_as_typed) {
  TempDir dir;
  write_text(dir.path / "board.glb", "x");
  Viewer viewer({"view", (dir.path / "board.glb").string(), "--no-tab", "--title", "T \"q\" \\"});
  const std::string path = (dir.path / "board.glb").string();
  // The whole body is compared, so a new key or another order of keys fails here. The title shows
  // the escaping: each quote and the backslash gain a backslash. The path is pasted in unescaped,
  // which holds as long as the temporary directory's name needs no escaping.
  EXPECT_EQ(http(viewer.port(), "GET", "/api/manifest").body,
            R"({"applyZup":true,"contentUrl":"model.glb","kind":"glb","localPath":")" + path +
                R"(","source":")" + path + R"(","title":"T \"q\" \\","version":"0.1.0"})");
}

// Bodies arrive after their headers here, as they do from clients that send
// large ones: a body left unread would be taken for the next request.
// A body its route takes, sent late or chunked, is read whole, so the next
// request on the connection is answered in step.
TEST(RequestBodies, are_read_whole_so_the_next_request_on_the_connection_is_answered_in_step) {
  Preview preview("model.glb");
  const int fd = connect_loopback(preview.viewer->port());
  ASSERT_GE(fd, 0);
  const std::string body = R"({"action":"hide","names":["nothing such"]})";
  char size_of_rest[16];
  // Chunk sizes are hexadecimal. The body has 42 bytes, so after a first chunk of 5 the rest is
  // 37, written "25"; the chunk of size 0 ends the body.
  std::snprintf(size_of_rest, sizeof size_of_rest, "%zx", body.size() - 5);
  const std::string chunked = "5\r\n" + body.substr(0, 5) + "\r\n" + size_of_rest + "\r\n" + body.substr(5) + "\r\n0\r\n\r\n";
  const std::pair<std::string, std::string> requests[] = {
      {"POST /api/view HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n", body},
      {"POST /api/view HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", chunked},
  };
  // Both forms go over one connection, so the chunked request also depends on the first one having
  // been read to its end.
  for (const auto& [head, sent] : requests) {
    ASSERT_TRUE(send_all(fd, head));
    // The pause makes the headers arrive alone. Sent back to back, headers and body could reach
    // the server in one read, and a body that was never waited for would go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(send_all(fd, sent));
    const HttpResult reply = read_reply(fd);
    EXPECT_EQ(reply.status, 200) << head;
    EXPECT_EQ(reply.header("Content-Type"), "application/json") << reply.body;
    // Bytes left over from the body would stand in front of this request line and spoil it, so a
    // proper answer shows that nothing was left.
    ASSERT_TRUE(send_all(fd, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const HttpResult state = read_reply(fd);
    EXPECT_EQ(state.status, 200) << head;
    EXPECT_EQ(state.header("Content-Type"), "application/json") << head;
  }
  ::close(fd);
}

// Stand-in tools first on PATH, and how long the preview waits for one.
struct StuckTools {
  // Members are initialised in this order, and PATH is built from the directory, so it has to come
  // first. Create this before the Viewer: a child process takes its environment when it starts.
  TempDir dir;
  ScopedEnv path;
  ScopedEnv limit;
  explicit StuckTools(const std::string& limit_ms)
      : path("PATH", dir.path.string() + ":" + std::getenv("PATH")),
        limit("QV_TEST_CHILD_TIME_LIMIT_MS", limit_ms) {}

  // A tool that tells the test its pid once it runs, then never ends.
  void never_ending(const std::string& name) {
    // The pid is written under another name and then moved, and a rename within a directory is
    // atomic, so the test never reads a half-written file. exec puts sleep in the shell's place
    // under the same pid, so the pid noted is that of the process that hangs.
    write_script(dir.path, name,
                 "echo $$ > '" + pid_file().string() + ".part'\n"
                 "mv '" + pid_file().string() + ".part' '" + pid_file().string() + "'\n"
                 "exec sleep 60\n");
  }
  fs::path pid_file() const { return dir.path / "pid"; }

  // Waits up to 300 times 100 ms, about 30 s, and gives -1 if the tool never ran; callers must
  // check that before they use it as a pid.
  pid_t wait_until_running() const {
    for (int i = 0; i < 300 && !fs::exists(pid_file()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fs::exists(pid_file()) ? std::stoi(read_text(pid_file())) : -1;
  }
};

// Signal 0 sends nothing and only asks whether the pid exists. A zombie still exists, so this
// holds only once the ended tool has been waited for; a refusal for lack of permission does not
// count as gone.
bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(StuckEditorBridge, holds_up_no_other_request_and_its_reveal_fails_at_the_limit) {
  StuckTools tools("5000");
  tools.never_ending("qorin-vscode");
  TempDir home;  // no project in it: every file counts as inside
  ScopedEnv home_env("HOME", home.path.string());
  Preview preview("model.glb");
  const int port = preview.viewer->port();

  // Set after the reply is stored and read while the thread still runs, hence atomic. The reply
  // itself is a plain object and may be read only after the join.
  std::atomic<bool> answered{false};
  HttpResult reveal;
  std::thread clicker([&] {
    reveal = http(port, "POST", "/api/reveal");
    answered = true;
  });
  // Without this wait the requests below could be answered before the bridge had even started, and
  // would prove nothing.
  const pid_t bridge = tools.wait_until_running();
  ASSERT_GT(bridge, 0);
  // The page's poll, a toolbar click and a script fetch while the bridge hangs.
  EXPECT_EQ(http(port, "GET", "/api/state").status, 200);
  // The sequence number is 1 because this is the first toggle of a fresh preview.
  EXPECT_EQ(http(port, "POST", "/api/toggle?name=axes&on=0").body,
            R"({"name":"axes","ok":true,"on":false,"seq":1})");
  EXPECT_EQ(http(port, "GET", "/favicon.svg").status, 200);
  EXPECT_FALSE(answered) << "the reveal ended before the other requests were answered";
  clicker.join();

  EXPECT_EQ(reveal.status, 200);
  EXPECT_EQ(reveal.body, R"({"error":"qorin-vscode did not finish within 5 s and was stopped","ok":false})");
  EXPECT_TRUE(process_is_gone(bridge));
  EXPECT_NE(preview.viewer->err().find(
                "[reveal]   FAIL timeout: qorin-vscode did not finish within 5 s and was stopped\n"),
            std::string::npos)
      << preview.viewer->err();
}

TEST(StuckTabOpener, is_stopped_at_the_limit_and_the_preview_serves_with_a_warning) {
  StuckTools tools("1000");
  tools.never_ending("qorin-cli");
  TempDir dir;
  write_text(dir.path / "model.glb", MODEL_BYTES);
  Viewer viewer({"view", (dir.path / "model.glb").string()});
  ASSERT_GT(viewer.port(), 0);
  // Answered while qorin-cli still hangs, not after its limit.
  EXPECT_EQ(http(viewer.port(), "GET", "/api/state").status, 200);
  // Still empty because the tool's 1000 ms are not over; the port was thus announced and served
  // before the attempt to open a tab had ended.
  EXPECT_EQ(viewer.err(), "");
  // Waits for "Hint", which begins the last line, so that the warning is not compared when only
  // half of it has been written.
  EXPECT_EQ(eventually([&] { return viewer.err(); }, [](const std::string& err) { return err.find("Hint") != std::string::npos; }),
            "(warning) could not open Corvane tab: qorin-cli tabs timed out: no answer within 1 s, "
            "so it was stopped\nHint: you can open the URL above in a browser instead.\n");
  EXPECT_TRUE(process_is_gone(tools.wait_until_running()));
}

// A model whose JSON chunk declares 64 MB and more, in a sparse file: the
// page and the parts list are told why it is not read, and nothing of it is.
TEST(ModelContent, a_model_over_the_read_cap_is_refused_with_the_reason) {
  TempDir dir;
  const fs::path path = dir.path / "big.glb";
  std::string head = "glTF";
  // Lengths are little-endian: 00 00 00 40 is 0x40000000, or 1 GiB. The length argument keeps the
  // NUL bytes in the string.
  head += std::string("\x02\x00\x00\x00\x00\x00\x00\x40", 8);  // version 2, 1 GiB
  // 00 00 10 04 is 0x04100000, or 68157440 bytes, 1 MiB above the cap of 67108864. The ten bytes
  // are that length, the type "JSON" and a "{}" to begin the chunk.
  head += std::string("\x00\x00\x10\x04JSON{}", 10);          // a JSON chunk of 65 MB
  write_text(path, head);
  // Makes the file as long as its header declares, so the chunk fits inside it and the cap is the
  // one reason left to refuse it.
  fs::resize_file(path, std::uintmax_t(1) << 30);
  Viewer viewer({"view", path.string(), "--no-tab"});
  const std::string reason = "the JSON chunk declares 68157440 bytes, more than the 64 MB that are read of one";
  const HttpResult content = http(viewer.port(), "GET", "/model.glb");
  EXPECT_EQ(content.status, 500);
  EXPECT_EQ(content.body, "read err: " + reason);
  EXPECT_NE(http(viewer.port(), "GET", "/api/parts").body.find(reason), std::string::npos);
}

}  // namespace
}  // namespace qv::test
