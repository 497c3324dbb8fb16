/*
 * Runs open_tab against a shell script that takes the place of qorin-cli on PATH, and calls the
 * parsing, pane and state helpers directly. A test writes answer files into a temporary directory,
 * the script picks them by step name and saves its arguments as call.0, call.1 and so on, and
 * calls() reads these back. Answers have to be written before open_tab runs. PATH belongs to the
 * whole process, so SetUp replaces it and TearDown puts it back.
 */
#include "tab/tab.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../tests/support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::StartsWith;
using ::testing::StrEq;
using test::ScopedEnv;

const std::string NO_PANE = "no non-VSCode pane available — split first or close VSCode";
// Longer than the bare prefix, so it matches only if types are compared by their beginning.
const std::string EDITOR = std::string(VSCODE_PANEL_TYPE_PREFIX) + "-0001";

// A qorin-cli stand-in, first on PATH: records every argument vector and
// answers each step ("tabs", "add-tab") from files the test writes.
class OpenTab : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "qv-tab-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    const std::string d = dir_.string();
    // The third argument names the step: "corvane workspace tabs" reads tabs.out, tabs.err and so
    // on. Arguments are saved with a NUL after each, under the first free call number. Output
    // comes before unlink, kill and hang, so a step can answer and then misbehave. The exec makes
    // the sleep take over the script's own process, so stopping the child leaves no sleeper
    // behind. Without a code file the exit status is 0.
    write("qorin-cli",
          "#!/bin/sh\n"
          "d='" + d + "'\n"
          "i=0; while [ -e \"$d/call.$i\" ]; do i=$((i+1)); done\n"
          "printf '%s\\0' \"$@\" > \"$d/call.$i\"\n"
          "s=\"$3\"\n"
          "[ -e \"$d/$s.out\" ] && cat \"$d/$s.out\"\n"
          "[ -e \"$d/$s.err\" ] && cat \"$d/$s.err\" >&2\n"
          "[ -e \"$d/$s.unlink\" ] && rm \"$0\"\n"
          "[ -e \"$d/$s.kill\" ] && kill -KILL $$\n"
          "[ -e \"$d/$s.hang\" ] && exec sleep 60\n"
          "exit $(cat \"$d/$s.code\" 2>/dev/null || echo 0)\n");
    fs::permissions(dir_ / "qorin-cli", fs::perms::owner_all);
    // The old directories stay behind the new one because the script itself needs cat, rm and
    // sleep.
    if (const char* path = std::getenv("PATH")) old_path_ = path;
    ::setenv("PATH", (d + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    // With an error code remove_all reports a failure there instead of throwing, so a leftover
    // directory does not fail a test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // script can read it. Empty text still creates the file, which is enough for flags such as
  // tabs.kill.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> all;
    // The script numbers its calls without gaps, so the first missing number ends the list.
    for (int i = 0; fs::exists(dir_ / ("call." + std::to_string(i))); ++i) {
      std::ifstream in(dir_ / ("call." + std::to_string(i)), std::ios::binary);
      std::vector<std::string> args;
      // Splitting at NUL keeps an argument with line breaks in one piece, and an empty argument
      // still counts as one.
      for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
      all.push_back(args);
    }
    return all;
  }

  fs::path dir_;
  std::string old_path_;
};

TEST_F(OpenTab, ListsTheTabsThenAddsTheTabToTheChosenPaneWithTheIconLast) {
  // p1 sorts before p2 but holds an editor, so p2 is taken. The additional member and the final
  // line break must not disturb parsing.
  write("tabs.out", R"({"tabs":[{"panelId":"p2","panelType":"x"},)"
                    R"({"panelId":"p1","panelType":")" + EDITOR + R"("}],"extra":1})" "\n");
  const Status status = open_tab("model.glb", "http://127.0.0.1:8780/", "data:image/svg+xml;base64,AA==");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_THAT(calls(), ElementsAre(
      ElementsAre("corvane", "workspace", "tabs"),
      ElementsAre("corvane", "workspace", "add-tab", "--panel-id", "p2", "--panel-type",
                  "qorin/a1b2c3d4-0031-4000-a000-000000000031", "--display-name", "model.glb",
                  "--initial-state",
                  R"({"displayIcon":"data:image/svg+xml;base64,AA==","displayName":"model.glb",)"
                  R"("headerHidden":false,"proxyEnabled":false,"refreshToken":0,)"
                  R"("url":"http://127.0.0.1:8780/"})",
                  "--display-icon", "data:image/svg+xml;base64,AA==")));
}

// The label has to arrive raw after --display-name but JSON-escaped inside the state, which shows
// that no shell or second round of quoting touches it.
TEST_F(OpenTab, PassesAWkwardLabelsAsOneArgumentAndEndsWithTheStateWhenThereIsNoIcon) {
  write("tabs.out", R"({"tabs":[{"panelId":"p"}]})");
  const std::string label = "my \"best\" {model}\nv2.glb";
  const Status status = open_tab(label, "http://h/?a=1&b=2", std::nullopt);
  ASSERT_TRUE(status.ok()) << status.error();
  // Stops the test here when add-tab was not called, since the next check indexes the second call.
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_THAT(calls()[1], ElementsAre(
      "corvane", "workspace", "add-tab", "--panel-id", "p", "--panel-type",
      std::string(WEBVIEW_PANEL_TYPE), "--display-name", label, "--initial-state",
      R"({"displayName":"my \"best\" {model}\nv2.glb","headerHidden":false,)"
      R"("proxyEnabled":false,"refreshToken":0,"url":"http://h/?a=1&b=2"})"));
}

struct FailureCase {
  const char* what;
  // File name and content: .out, .err and .code are read, while .kill, .unlink and .hang only have
  // to exist.
  std::vector<std::pair<std::string, std::string>> files;  // answers of the stand-in
  Matcher<std::string> message;
  std::size_t calls;
};

// The smallest listing that reaches add-tab: a tab without a panel type does not make its pane an
// editor pane.
const std::string PANE = R"({"tabs":[{"panelId":"p"}]})";

TEST_F(OpenTab, StopsAtTheFirstFailureWithAMessageNamingTheStep) {
  // The last number counts recorded script runs: 1 when only the listing ran, 2 when add-tab ran
  // as well. With tabs.unlink the script deletes itself after listing, so add-tab finds no program
  // and the count stays 1. In the first case the invalid byte FF becomes the replacement character
  // EF BF BD, and the line break is kept.
  const FailureCase cases[] = {
      {"listing fails with stderr, decoded lossily and untrimmed",
       {{"tabs.code", "1"}, {"tabs.err", "no workspace\xff\n"}},
       StrEq("qorin-cli tabs failed: no workspace\xEF\xBF\xBD\n"), 1},
      {"listing fails silently", {{"tabs.code", "1"}}, StrEq("qorin-cli tabs failed: "), 1},
      {"listing killed by a signal", {{"tabs.err", "dying"}, {"tabs.kill", ""}},
       StrEq("qorin-cli tabs failed: dying"), 1},
      {"empty listing", {}, StartsWith("parse tabs JSON: [json.exception.parse_error"), 1},
      {"two documents", {{"tabs.out", "{} {}"}},
       StartsWith("parse tabs JSON: [json.exception.parse_error"), 1},
      {"syntax error", {{"tabs.out", "{\"tabs\":[}"}},
       StartsWith("parse tabs JSON: [json.exception.parse_error"), 1},
      {"no eligible pane", {{"tabs.out", "{\"tabs\":[]}\n"}}, StrEq(NO_PANE), 1},
      {"add-tab fails", {{"tabs.out", PANE}, {"add-tab.code", "2"}, {"add-tab.err", "bad pane\n"}},
       StrEq("add-tab failed: bad pane\n"), 2},
      {"add-tab cannot start", {{"tabs.out", PANE}, {"tabs.unlink", ""}},
       StrEq("add-tab exec: No such file or directory (os error 2)"), 1},
      {"listing never ends", {{"tabs.hang", ""}},
       StrEq("qorin-cli tabs timed out: no answer within 1500 ms, so it was stopped"), 1},
      {"add-tab never ends", {{"tabs.out", PANE}, {"add-tab.hang", ""}},
       StrEq("add-tab timed out: no answer within 1500 ms, so it was stopped"), 2},
  };
  // Long enough for a stand-in on a busy machine, short enough to wait out.
  ScopedEnv limit("QV_TEST_CHILD_TIME_LIMIT_MS", "1500");
  for (const FailureCase& c : cases) {
    // TearDown has to come first: SetUp saves the current PATH as the old one and would otherwise
    // save the previous script's directory with it.
    TearDown();  // every case starts from a fresh stand-in with no calls
    SetUp();
    for (const auto& [name, text] : c.files) write(name, text);
    const Status status = open_tab("m.glb", "http://h/", std::nullopt);
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_THAT(status.error(), c.message) << c.what;
    EXPECT_EQ(calls().size(), c.calls) << c.what;
  }
}

TEST_F(OpenTab, ReportsAMissingToolWithTheSystemErrorText) {
  ::setenv("PATH", (dir_ / "empty").c_str(), 1);
  // PATH now names just a directory that does not exist, so even the script in dir_ cannot be
  // found.
  const Status status = open_tab("m.glb", "http://h/", std::nullopt);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "qorin-cli not available: No such file or directory (os error 2)");
}

struct PaneCase {
  const char* what;
  std::string tab_list;
  // nullopt means no pane qualifies, which differs from "", a pane whose identifier is empty.
  std::optional<std::string> pane;
};

// Pastes both values in unescaped, so neither may contain a quote or a backslash.
std::string tab(const std::string& id, const std::string& type) {
  return R"({"panelId":")" + id + R"(","panelType":")" + type + R"("})";
}

TEST(ChoosePane, TakesTheFirstPaneInByteOrderThatHoldsNoEditorTab) {
  const std::string prefix(VSCODE_PANEL_TYPE_PREFIX);
  // An editor tab rules out its pane wherever it stands in the list. Byte order puts "B" (42)
  // before "a" (61) and "é" (C3 A9) last. The numeric identifier 1 is not merged with "1": it is
  // dropped, and "1" holds an editor, so no pane is left.
  const PaneCase cases[] = {
      {"empty tab list", R"({"tabs":[]})", std::nullopt},
      {"no tabs member", R"({"panes":[]})", std::nullopt},
      {"tabs not an array", R"({"tabs":{"panelId":"a"}})", std::nullopt},
      {"top level an array", "[" + tab("a", "x") + "]", std::nullopt},
      {"every pane holds an editor",
       R"({"tabs":[)" + tab("a", EDITOR) + "," + tab("b", "x") + "," + tab("b", EDITOR) + "]}",
       std::nullopt},
      {"editor after the other tab",
       R"({"tabs":[)" + tab("a", "x") + "," + tab("a", EDITOR) + "," + tab("b", "x") + "]}", "b"},
      {"editor before the other tab",
       R"({"tabs":[)" + tab("a", EDITOR) + "," + tab("a", "x") + "," + tab("b", "x") + "]}", "b"},
      {"list order plays no part", R"({"tabs":[)" + tab("b", "x") + "," + tab("a", "x") + "]}", "a"},
      {"byte order, not collation",
       R"({"tabs":[)" + tab("a", "x") + "," + tab("B", "x") + "," + tab("\xC3\xA9", "x") + "]}",
       "B"},
      {"a proper prefix sorts first", R"({"tabs":[)" + tab("ab", "x") + "," + tab("a", "x") + "]}",
       "a"},
      {"the empty identifier is a pane", R"({"tabs":[)" + tab("a", "x") + "," + tab("", "x") + "]}",
       ""},
      {"missing panel type is eligible", R"({"tabs":[{"panelId":"p"}]})", "p"},
      {"non-string panel type counts as empty", R"({"tabs":[{"panelId":"p","panelType":7}]})", "p"},
      {"the prefix itself is an editor type", R"({"tabs":[)" + tab("a", prefix) + "]}", std::nullopt},
      {"a shorter type is not",
       R"({"tabs":[)" + tab("a", prefix.substr(0, prefix.size() - 1)) + "]}", "a"},
      {"numeric pane ids are ignored altogether",
       R"({"tabs":[{"panelId":1,"panelType":"x"},{"panelId":"1","panelType":")" + EDITOR + R"("}]})",
       std::nullopt},
      {"records that are not objects are skipped", R"({"tabs":[1,"a",null,[],{"panelId":"z"}]})",
       "z"},
  };
  for (const PaneCase& c : cases) {
    EXPECT_EQ(choose_pane(nlohmann::json::parse(c.tab_list)), c.pane) << c.what;
  }
}

TEST(ParseTabList, AcceptsTrailingWhiteSpaceButNothingElse) {
  EXPECT_TRUE(parse_tab_list("{\"tabs\":[]} \r\n\t").ok());
  EXPECT_FALSE(parse_tab_list("{\"tabs\":[]} x").ok());
  // White space alone fails because a value is required before it.
  EXPECT_FALSE(parse_tab_list("  ").ok());
}

TEST(InitialState, IsCompactWithMembersInByteOrderAndStringsEscapedOnlyWhereNeeded) {
  // Without an icon the displayIcon member is left out, not written as null.
  EXPECT_EQ(initial_state_json("m.glb", "http://h/", std::nullopt),
            R"({"displayName":"m.glb","headerHidden":false,"proxyEnabled":false,)"
            R"("refreshToken":0,"url":"http://h/"})");
  EXPECT_EQ(initial_state_json("a\"b\\c\nd\x01 caf\xC3\xA9 /", "u", std::string("i")),
            R"({"displayIcon":"i","displayName":"a\"b\\c\nd\u0001 caf)" "\xC3\xA9"
            R"( /","headerHidden":false,"proxyEnabled":false,"refreshToken":0,"url":"u"})");
}

}  // namespace
}  // namespace qv
