// The parts routes on a real server on a port the system chose: the list,
// the view state inside /api/state, its seq, the pages it wakes, and every
// refusal of POST /api/view.
#include "view/parts_routes.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "../../tests/glb_fixture.h"
#include "../../tests/support.h"
#include "view/live_routes.h"
#include "view/server.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A preview of `file_bytes` served in this process until destroyed.
class Served {
 public:
  // The kind follows from the name's ending: ".svg" makes a drawing, anything else a model. The
  // context and hub are filled in before the thread starts, since the server reads them from then
  // on.
  explicit Served(const std::string& file_bytes, const char* name = "board.glb") {
    path_ = (dir_.path / name).string();
    test::write_text(path_, file_bytes);
    shared_.context.file_path = path_;
    shared_.context.kind = std::string(name).ends_with(".svg") ? SourceKind::Svg : SourceKind::Glb;
    shared_.context.toggles = initial_toggles();
    shared_.live = &hub_;
    hub_.news_hold = 60s;  // far longer than a test may take
    // Port 0 lets the system choose a free one, so tests can run side by side; getsockname below
    // tells which it was.
    listen_fd_ = listen_on_loopback(0).value();
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { (void)serve(listen_fd_, shared_); });
  }
  // The shutdown comes before the join, because the join ends only when serve returns. The
  // descriptor is closed last, so its number cannot be reused while the server thread may still
  // hold it.
  ~Served() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  const std::string& path() const { return path_; }
  int port() const { return port_; }
  test::HttpResult get(const std::string& target) const { return test::http(port_, "GET", target); }
  json get_json(const std::string& target) const { return json::parse(get(target).body); }
  // Sends the body with its exact byte count and expects status 200 even for a refusal, since the
  // route reports those in "ok".
  json post_view(const std::string& body) const {
    const test::HttpResult reply = test::http_raw(
        port_, "POST /api/view HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(reply.status, 200) << body.substr(0, 80);
    // A reply that is not JSON becomes a discarded value instead of throwing, so the caller's
    // comparison fails and names the case.
    return json::parse(reply.body, nullptr, false);
  }

 private:
  // Members are destroyed in reverse order, so the directory, declared first, outlives the others,
  // and the destructor has joined the thread before the hub and context it uses go.
  test::TempDir dir_;
  std::string path_;
  LiveHub hub_;
  SharedContext shared_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

json refusal(const std::string& error) { return {{"ok", false}, {"error", error}}; }

// One server is asked three times while the file under it changes, so a list kept from an earlier
// version would show up as a wrong answer.
TEST(PartsRoute, lists_the_parts_of_the_file_on_disk_and_reads_a_new_version_anew) {
  Served served(test::parts_board());
  const test::HttpResult reply = served.get("/api/parts");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  const json parts = json::parse(reply.body)["parts"];
  ASSERT_EQ(parts.size(), 7u);
  EXPECT_EQ(parts[1], json::parse(R"({"name":"U1","node":1,"parent":0,"min":[9,-3,0],"max":[11,0,5]})"));

  // Written again (as a live reload sees it), with another size.
  test::write_text(served.path(), test::triangle_model("[0]", R"([{"name":"only"}])"));
  // The only node has a name and no mesh, so its bounds are null; parent -1 marks a node without a
  // parent.
  EXPECT_EQ(served.get_json("/api/parts"), json::parse(R"({"parts":[{"name":"only","node":0,"parent":-1,"min":null,"max":null}]})"));
  test::write_text(served.path(), "not a model");
  const json broken = served.get_json("/api/parts");
  // An unreadable model still answers with JSON: an empty list together with the reason.
  EXPECT_EQ(broken["parts"], json::array());
  EXPECT_NE(broken["error"].get<std::string>().find("glTF"), std::string::npos) << broken;
}

TEST(PartsRoute, a_drawing_has_no_parts_and_other_methods_are_not_routed) {
  Served svg("<svg xmlns='http://www.w3.org/2000/svg'/>", "d.svg");
  EXPECT_EQ(svg.get("/api/parts").status, 404);
  EXPECT_EQ(svg.get("/api/parts").body, "not found");
  Served model(test::parts_board());
  // /api/view takes only POST; a GET falls through parts_route as nullopt and ends as not found.
  EXPECT_EQ(model.get("/api/view").status, 404);
}

TEST(ViewRoute, an_accepted_change_counts_in_the_toolbar_seq_and_shows_in_the_state) {
  Served served(test::parts_board());
  // The raw strings use the delimiter j because the name U1 (2) (2) ends in a parenthesis followed
  // by a quote, which would close a plain raw string early.
  EXPECT_EQ(served.post_view(R"j({"action":"hide","names":["U1","U1 (2) (2)"]})j"),
            json::parse(R"j({"ok":true,"seq":1,"view":{"hidden":["U1","U1 (2) (2)"],"isolated":[],)j"
                        R"("section":{"at":0.5,"axis":"off","flip":false},"selected":null}})"));
  // Gives no "flip" and no names: flip stays false and the two hidden parts stay hidden, while seq
  // goes from 1 to 2.
  served.post_view(R"({"action":"section","axis":"z","at":0.25})");
  // Compared as text, which works because nlohmann::json writes an object's keys in sorted order.
  EXPECT_EQ(served.get("/api/state").body,
            R"({"seq":2,"toggles":{"axes":true,"bottom-light":false,"ground":true,"measure":false},)"
            R"j("view":{"hidden":["U1","U1 (2) (2)"],"isolated":[],"section":{"at":0.25,"axis":"z","flip":false},)j"
            R"("selected":null}})");
  // The manifest is not touched.
  EXPECT_EQ(served.get_json("/api/manifest").count("view"), 0u);
}

TEST(ViewRoute, wakes_a_page_waiting_for_news_with_the_change) {
  Served served(test::parts_board());
  // The page says it has seen seq 0, the value a new preview starts with, so there is nothing to
  // tell it and the request is held.
  auto poll = std::async(std::launch::async, [&] { return served.get_json("/api/state?wait=0"); });
  EXPECT_EQ(poll.wait_for(200ms), std::future_status::timeout) << "answered with nothing new";
  served.post_view(R"({"action":"isolate","names":["chip"]})");
  // The hold is 60 seconds, so an answer within 20 can only come from the change, not from the
  // deadline.
  ASSERT_EQ(poll.wait_for(20s), std::future_status::ready);
  const json state = poll.get();
  EXPECT_EQ(state["seq"], 1);
  EXPECT_EQ(state["view"]["isolated"], json::array({"chip"}));
}

// Each case is compared with the whole refusal, so the wording and the suggested name are both
// fixed here. In the second case "chip" exists, so the message is about "Board", the first unknown
// name. "zzz" is near no part and gets no suggestion.
TEST(ViewRoute, refuses_names_the_model_does_not_have_and_changes_nothing) {
  Served served(test::parts_board());
  served.post_view(R"({"action":"hide","names":["lid"]})");
  const std::pair<std::string, std::string> cases[] = {
      {R"({"action":"hide","names":["U9"]})", R"(no part is named "U9"; did you mean "U1"?)"},
      {R"({"action":"isolate","names":["chip","Board"]})", R"(no part is named "Board"; did you mean "board"?)"},
      {R"({"action":"select","name":"node 9"})", R"(no part is named "node 9"; did you mean "node 3"?)"},
      {R"({"action":"show","names":["zzz"]})", R"(no part is named "zzz")"},
      {R"({"action":"hide","names":["a\"b\nc"]})", R"(no part is named "a\"b\nc")"},
      {R"({"action":"section","axis":"q"})", R"("axis" must be off, x, y or z)"},
      {R"({"action":"section","axis":"x","at":2})", R"("at" must be a number from 0 to 1)"},
      {"not json", R"(expected a JSON object with "action": hide, show, show-all, isolate, select or section)"},
      {R"({"action":"hide","names":"U1"})", R"("names" must be a list of part names)"},
  };
  for (const auto& [body, error] : cases) EXPECT_EQ(served.post_view(body), refusal(error)) << body.substr(0, 80);
  // A body over the route's 1 MB is refused by its length before it is
  // read: the head alone has the answer (sending the body too raced the
  // server's close after its reply).
  const std::size_t huge = 1024 * 1024 + 32;
  // 1048608 bytes are declared, 32 over the limit, and none are sent. This refusal is a 413,
  // unlike the route's own, which come with status 200.
  EXPECT_EQ(test::http_raw(served.port(), "POST /api/view HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                          "Content-Length: " + std::to_string(huge) + "\r\n\r\n").status,
            413);
  const json state = served.get_json("/api/state");
  // Only the first hide counted: neither the nine refused bodies nor the oversized one moved seq
  // or touched the hidden list.
  EXPECT_EQ(state["seq"], 1);
  EXPECT_EQ(state["view"]["hidden"], json::array({"lid"}));
}

// Hides two parts, then swaps the file for one that has only U1, and later for one that cannot be
// read, to show which changes each version still allows.
TEST(ViewRoute, names_are_checked_against_the_file_as_it_is_now) {
  Served served(test::parts_board());
  served.post_view(R"({"action":"hide","names":["U1","chip"]})");
  test::write_text(served.path(), test::triangle_model("[0]", R"([{"name":"U1"}])"));
  // Kept although gone (a later version may bring it back), and it can still be shown.
  EXPECT_EQ(served.get_json("/api/state")["view"]["hidden"], json::array({"U1", "chip"}));
  // "chip" is already hidden, but only "show" accepts a name on that ground; "hide" needs a part
  // in the current file.
  EXPECT_EQ(served.post_view(R"({"action":"hide","names":["chip"]})"), refusal(R"(no part is named "chip")"));
  EXPECT_EQ(served.post_view(R"({"action":"show","names":["chip"]})")["view"]["hidden"], json::array({"U1"}));

  test::write_text(served.path(), "not a model");
  // U1 is hidden and was a part a moment ago, yet the change is refused, because names cannot be
  // checked without a readable list.
  const json refused = served.post_view(R"({"action":"hide","names":["U1"]})");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("the parts of this model cannot be read: ")) << refused;
  // What names no part still works.
  EXPECT_EQ(served.post_view(R"({"action":"show-all"})")["ok"], true);
  EXPECT_EQ(served.post_view(R"({"action":"section","axis":"y","flip":true})")["ok"], true);
  // An empty list names no part, so this isolate passes without the model being read.
  EXPECT_EQ(served.post_view(R"({"action":"isolate","names":[]})")["ok"], true);
}

}  // namespace
}  // namespace qv
