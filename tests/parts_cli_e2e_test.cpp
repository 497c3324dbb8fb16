// `parts`, `hide`, `show`, `isolate` and `section` against a running
// preview of the board sample: what they print, what reaches the preview,
// and how they fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support.h"

namespace qv::test {
namespace {

using nlohmann::json;

// Runs the part commands as separate processes against a live preview and checks both ends: exit
// status and printed text on the one side, the preview's state read back over HTTP on the other.
// Board starts a preview and adds its port to each command. The main test sends a sequence of
// commands to a single preview, so each expected state builds on the one before it. The remaining
// tests cover an overlong name, a port nobody serves, a drawing and an unreadable model.
std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// Each search starts again from the beginning, which ends because the digits put in never contain
// "{port}". With port 8781, "on :{port}" becomes "on :8781"; 6 is the length of the placeholder.
std::string with_port(std::string text, int port) {
  for (std::size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, std::to_string(port));
  return text;
}

// Port 0 lets the system choose a free port, so tests running side by side do not collide; port()
// gives the one chosen.
struct Board {
  Viewer viewer{{"view", sample("board.glb"), "--no-tab", "--port", "0"}};
  std::string port() const { return std::to_string(viewer.port()); }
  // Takes the arguments by value because it adds to them. Without the port a command would not be
  // tied to this test's preview.
  Finished run(std::vector<std::string> args) const {
    args.insert(args.end(), {"--port", port()});
    return run_program(args);
  }
  // Asks the preview directly, so a command that prints success without changing anything is
  // caught.
  json view() const { return json::parse(http(viewer.port(), "GET", "/api/state").body)["view"]; }
};

TEST(PartsCommand, lists_the_board_indented_with_sizes_in_millimetres) {
  Board board;
  const Finished run = board.run({"parts"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Names are padded to a common width among the parts at one depth: "U1" gets one space more than
  // "PCB" so that the sizes line up. Only the first four lines are compared here; the count below
  // fixes the total at 16.
  EXPECT_TRUE(run.out.starts_with("board  60.00 × 40.00 × 11.50 mm\n"
                                  "  PCB  60.00 × 40.00 × 1.60 mm\n"
                                  "  U1   9.00 × 9.00 × 1.10 mm\n"
                                  "  R1   2.00 × 1.25 × 0.50 mm\n"))
      << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 16) << run.out;

  const Finished as_json = board.run({"parts", "--json"});
  EXPECT_EQ(as_json.status, 0);
  // `--json` must pass the preview's reply on byte for byte, with one newline added.
  EXPECT_EQ(as_json.out, http(board.viewer.port(), "GET", "/api/parts").body + "\n");
  // Index 2 follows the order of the text listing: board is 0, PCB is 1, U1 is 2.
  EXPECT_EQ(json::parse(as_json.out)["parts"][2]["name"], "U1");
}

// One command with what it prints and the state it leaves. A refused command has status 2, an
// empty `out`, and the same `view` as the case before it.
struct CommandCase {
  std::vector<std::string> args;
  int status;
  std::string out;  // "{port}" stands for the preview's port
  std::string err;
  // Compared as parsed JSON, so key order and spacing do not matter, but an extra or absent key
  // does.
  const char* view;  // the state's "view" afterwards
};

TEST(PartViewCommands, reach_the_preview_or_fail_with_its_refusal) {
  Board board;
  // Order matters: the cases share one preview. Hiding R1 and C3, then showing R1, leaves C3
  // hidden, and it stays so through `isolate` until `show --all`. `section z --at 0.25 --flip`
  // sets at and flip; the later `section y` keeps 0.25 but drops the flip. `--at-mm` adds atMm
  // beside at, and `section off` changes the axis alone, so both positions remain. One unknown
  // name refuses the whole command: after `isolate r1 J1` the isolated part is still U1.
  const CommandCase cases[] = {
      {{"hide", "R1", "C3"}, 0, "OK: hidden \"R1\", \"C3\" (preview on :{port})\n", "",
       R"({"hidden":["R1","C3"],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})"},
      {{"show", "R1"}, 0, "OK: shown \"R1\" (preview on :{port})\n", "",
       R"({"hidden":["C3"],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})"},
      {{"isolate", "U1"}, 0, "OK: isolated \"U1\": only it shows (preview on :{port})\n", "",
       R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})"},
      {{"section", "z", "--at", "0.25", "--flip"}, 0,
       "OK: section across z at 0.25 of what is shown, keeping what lies above (preview on :{port})\n", "",
       R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.25,"axis":"z","flip":true},"selected":null})"},
      {{"hide", "U9"}, 2, "", "ERROR: no part is named \"U9\"; did you mean \"U1\"?\n",
       R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.25,"axis":"z","flip":true},"selected":null})"},
      {{"isolate", "r1", "J1"}, 2, "", "ERROR: no part is named \"r1\"; did you mean \"R1\", \"U1\", \"R2\", \"R3\", \"R4\"?\n",
       R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.25,"axis":"z","flip":true},"selected":null})"},
      {{"section", "x", "--at", "1.5"}, 2, "", "ERROR: \"at\" must be a number from 0 to 1 (got '1.5')\n",
       R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.25,"axis":"z","flip":true},"selected":null})"},
      {{"section", "y"}, 0, "OK: section across y at 0.25 of what is shown, keeping what lies below (preview on :{port})\n",
       "", R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.25,"axis":"y","flip":false},"selected":null})"},
      {{"section", "y", "--at-mm", "-1.25"}, 0,
       "OK: section across y at y = -1.25 mm, keeping what lies below (preview on :{port})\n", "",
       R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.25,"atMm":-1.25,"axis":"y","flip":false},"selected":null})"},
      {{"section", "y", "--at-mm", "1mm"}, 2, "", "ERROR: \"at-mm\" must be a number of millimetres (got '1mm')\n",
       R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.25,"atMm":-1.25,"axis":"y","flip":false},"selected":null})"},
      {{"section", "off"}, 0, "OK: section off (preview on :{port})\n", "",
       R"({"hidden":["C3"],"isolated":["U1"],"section":{"at":0.25,"atMm":-1.25,"axis":"off","flip":false},"selected":null})"},
      {{"show", "--all"}, 0, "OK: every part shown: nothing hidden, nothing isolated (preview on :{port})\n", "",
       R"({"hidden":[],"isolated":[],"section":{"at":0.25,"atMm":-1.25,"axis":"off","flip":false},"selected":null})"},
  };
  for (const CommandCase& c : cases) {
    const Finished run = board.run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1];
    // The port is known only once the preview runs, so it is filled in here and not in the table.
    EXPECT_EQ(run.out, with_port(c.out, board.viewer.port())) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.err, c.err) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(board.view(), json::parse(c.view)) << c.args[0] << " " << c.args[1];
  }
  // The preview's own log must show the first three commands on consecutive lines, in the order
  // they were sent.
  EXPECT_NE(board.viewer.err().find("[view] hide R1, C3\n[view] show R1\n[view] isolate U1\n"), std::string::npos)
      << board.viewer.err();
}

TEST(PartViewCommands, a_name_of_ten_thousand_characters_is_refused_in_a_short_line) {
  Board board;
  // The name is 10,002 characters long with the newline and the digit at its end. The error may
  // quote its beginning but not all of it, which the 320-byte limit below checks.
  const Finished run = board.run({"hide", std::string(10000, 'U') + "\n1"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("ERROR: no part is named \"UUUU")) << run.err.substr(0, 100);
  EXPECT_LT(run.err.size(), 320u) << run.err;
}

TEST(PartViewCommands, fail_with_status_two_where_there_are_no_parts_to_reach) {
  // Listening and closing at once yields a port number that was free a moment ago, so the command
  // finds nobody there.
  const Listener closed = listen_loopback();
  ::close(closed.fd);
  const Finished nobody = run_program({"parts", "--port", std::to_string(closed.port)});
  EXPECT_EQ(nobody.status, 2);
  EXPECT_TRUE(nobody.err.starts_with("ERROR: parts failed: ")) << nobody.err;

  // A drawing is served like a model but has no parts, so the command reaches the preview and is
  // turned down for what it shows.
  Viewer drawing({"view", sample("sensor-board.svg"), "--no-tab", "--port", "0"});
  const Finished svg = run_program({"hide", "R1", "--port", std::to_string(drawing.port())});
  EXPECT_EQ(svg.status, 2);
  EXPECT_EQ(svg.err, "ERROR: hide failed: the preview on :" + std::to_string(drawing.port()) +
                         " shows a drawing, which has no parts\n");

  // The preview still starts and gets a port with an unreadable model; the trouble shows when a
  // command asks for its parts.
  TempDir dir;
  write_text(dir.path / "broken.glb", "not a model at all");
  Viewer broken({"view", (dir.path / "broken.glb").string(), "--no-tab", "--port", "0"});
  const Finished unreadable = run_program({"parts", "--port", std::to_string(broken.port())});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_TRUE(unreadable.err.starts_with("ERROR: the parts of this model cannot be read: ")) << unreadable.err;
  // A command that changes the view must give the same reason as one that lists, rather than say
  // that U1 is unknown.
  const Finished refused = run_program({"isolate", "U1", "--port", std::to_string(broken.port())});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.err.starts_with("ERROR: the parts of this model cannot be read: ")) << refused.err;
}

}  // namespace
}  // namespace qv::test
