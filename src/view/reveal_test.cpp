/*
 * Tests the reveal endpoint from its workspace check to its JSON reply and log lines, with a shell
 * script in place of the editor tool. The fixture points HOME and PATH into a scratch directory. A
 * test lays out files there, writes the script's answers, calls reveal() and compares the reply,
 * the captured log and the arguments the script recorded. HOME and PATH belong to the whole
 * process, so these tests cannot run side by side in threads.
 */
#include "view/reveal.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace qv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps an unset variable apart from an empty one, so that set_env can put either back.
std::optional<std::string> get_env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void set_env(const char* name, const std::optional<std::string>& value) {
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

void touch(const fs::path& path, const std::string& text = "glTF") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A scratch HOME and a qorin-vscode stand-in first on PATH that records its
// arguments and answers from files the test writes; HOME and PATH are put
// back afterwards.
class Reveal : public ::testing::Test {
 protected:
  // The old values are saved before anything is changed, since TearDown restores from them.
  void SetUp() override {
    old_home_ = get_env("HOME");
    old_path_ = get_env("PATH");
    // mkdtemp writes the chosen name over the X's, so it needs a mutable buffer.
    std::string pattern = (fs::temp_directory_path() / "qv-reveal-XXXXXX").string();
    // Made canonical because handle_reveal resolves links: with a temporary directory behind a
    // link, the paths expected here would not match the replies.
    base_ = fs::canonical(::mkdtemp(pattern.data()));
    home_ = base_ / "home";
    bin_ = base_ / "bin";
    fs::create_directories(home_);
    fs::create_directories(bin_);
    // The script ends each argument with a NUL, so spaces, newlines and invalid UTF-8 survive. The
    // files out, err, kill and code are optional; without them it prints nothing and exits with 0.
    // The kill comes after the output, so a test can have both stderr text and death by signal.
    answer("qorin-vscode",
           "#!/bin/sh\n"
           "d='" + bin_.string() + "'\n"
           "printf '%s\\0' \"$@\" > \"$d/args\"\n"
           "[ -e \"$d/out\" ] && cat \"$d/out\"\n"
           "[ -e \"$d/err\" ] && cat \"$d/err\" >&2\n"
           "[ -e \"$d/kill\" ] && kill -KILL $$\n"
           "exit $(cat \"$d/code\" 2>/dev/null || echo 0)\n");
    // A file written through ofstream is not executable, and the tool could not be started.
    fs::permissions(bin_ / "qorin-vscode", fs::perms::owner_all);
    set_env("HOME", home_.string());
    // The old PATH stays behind bin_ because the script itself needs cat.
    set_env("PATH", bin_.string() + ":" + old_path_.value_or("/usr/bin:/bin"));
  }
  void TearDown() override {
    set_env("HOME", old_home_);
    set_env("PATH", old_path_);
    std::error_code ignored;
    // The error_code overload does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(base_, ignored);
  }

  void answer(const std::string& name, const std::string& text) { touch(bin_ / name, text); }

  // Nothing means that the script has not run in this test, which differs from a run without
  // arguments. Each run overwrites the record, so only the last one is seen.
  std::optional<std::vector<std::string>> tool_args() const {
    std::ifstream in(bin_ / "args", std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
  }

  // The reply, with everything logged to standard error meanwhile.
  std::pair<std::string, std::string> reveal(const std::string& file_path) {
    ::testing::internal::CaptureStderr();
    // The capture redirects the descriptor itself, which matters because the log lines go to
    // STDERR_FILENO directly and not through a C++ stream.
    std::string reply = handle_reveal(file_path);
    return {reply, ::testing::internal::GetCapturedStderr()};
  }

  std::optional<std::string> old_home_, old_path_;
  fs::path base_, home_, bin_;
};

using WorkspaceRoots = Reveal;

TEST_F(WorkspaceRoots, AreEmptyWithoutAUsableHomeOrProjectEntry) {
  // The project directory really exists here, so only the UTF-8 check on HOME can make the result
  // empty.
  fs::create_directories(base_ / "bad\xff" / "project");
  fs::create_symlink(base_ / "nowhere", base_ / "dangling");
  fs::create_directories(base_ / "dangling-home");
  // stat follows links, so a link to nowhere counts as no entry at all.
  fs::create_symlink(base_ / "nowhere", base_ / "dangling-home" / "project");
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"HOME unset", std::nullopt},
      {"HOME not UTF-8, though its project exists", (base_ / "bad\xff").string()},
      {"no project entry", home_.string()},
      {"project is a dangling link", (base_ / "dangling-home").string()},
  };
  for (const auto& [what, home] : cases) {
    set_env("HOME", home);
    EXPECT_THAT(list_workspace_roots(), IsEmpty()) << what;
  }
}

TEST_F(WorkspaceRoots, AreTheCanonicalProjectPathOfAnyKindOfEntry) {
  fs::create_directories(base_ / "real");
  fs::create_symlink(base_ / "real", home_ / "project");
  EXPECT_THAT(list_workspace_roots(), ElementsAre((base_ / "real").string()));

  set_env("HOME", home_.string() + "/");  // no doubled separator either way
  EXPECT_THAT(list_workspace_roots(), ElementsAre((base_ / "real").string()));

  // Removes the link and not its target. The regular file put in its place shows that the entry
  // only has to exist; it need not be a directory.
  fs::remove(home_ / "project");
  touch(home_ / "project");
  EXPECT_THAT(list_workspace_roots(), ElementsAre((home_ / "project").string()));
}

// A comparison of plain text would let "/h/project2/m.glb" pass, as it begins with "/h/project";
// by components, "project2" differs from "project". "/h" has fewer components than the root and is
// refused before any are compared.
TEST(IsInside, ComparesWholePathComponents) {
  const std::vector<std::string> root = {"/h/project"};
  const std::tuple<std::string, std::vector<std::string>, bool> cases[] = {
      {"/anywhere/m.glb", {}, true},
      {"/h/project", root, true},
      {"/h/project/", root, true},
      {"/h/project/a/m.glb", root, true},
      {"/h//project/./a/m.glb", root, true},
      {"/h/project2/m.glb", root, false},
      {"/h/proj", root, false},
      {"/h", root, false},
      {"/tmp/qorin-vistel-1.glb", root, false},
      {"h/project/m.glb", root, false},
  };
  for (const auto& [target, roots, inside] : cases) {
    EXPECT_EQ(is_inside(target, roots), inside) << target;
  }
}

// The path goes through a link and a "..": home/project/sub/../m.glb becomes real/m.glb. The root
// resolves to real as well, so the file counts as inside although neither path contains
// home/project any more.
TEST_F(Reveal, RevealsAFileInsideTheWorkspaceByItsCanonicalPath) {
  fs::create_directories(base_ / "real");
  fs::create_symlink(base_ / "real", home_ / "project");
  touch(base_ / "real" / "m.glb");
  // realpath needs sub to exist even though ".." leaves it again; otherwise the path would be used
  // unresolved.
  fs::create_directories(base_ / "real" / "sub");
  // Five bytes, which the log counts and the reply leaves out.
  answer("out", "hello");
  const std::string canonical = (base_ / "real" / "m.glb").string();

  const auto [reply, log] = reveal((home_ / "project" / "sub" / ".." / "m.glb").string());

  // nlohmann::json writes object keys in sorted order, so replies can be compared as whole
  // strings.
  EXPECT_EQ(reply, R"({"ok":true,"path":")" + canonical + R"("})");
  EXPECT_THAT(tool_args(), ::testing::Optional(ElementsAre("reveal", canonical)));
  EXPECT_EQ(log, "[reveal] POST /api/reveal → qorin-vscode reveal " + canonical +
                     "\n[reveal]   ok (5 stdout bytes)\n");
}

// Both homes give an empty list of roots, and is_inside accepts every path when there are no
// roots.
TEST_F(Reveal, RevealsAnyFileWhenThereIsNoWorkspace) {
  const std::string file = (base_ / "elsewhere.glb").string();
  touch(file);
  const std::optional<std::string> homes[] = {std::nullopt, home_.string()};  // no project
  for (const std::optional<std::string>& home : homes) {
    set_env("HOME", home);
    const auto [reply, log] = reveal(file);
    EXPECT_EQ(reply, R"({"ok":true,"path":")" + file + R"("})");
    EXPECT_THAT(log, ::testing::EndsWith("[reveal]   ok (0 stdout bytes)\n"));
  }
}

TEST_F(Reveal, ExplainsAFileOutsideTheWorkspaceWithoutRunningTheTool) {
  fs::create_directories(home_ / "project");
  const std::string root = (home_ / "project").string();
  // The sibling's name begins with the root's name, so this also covers the component comparison
  // through the whole endpoint.
  const std::string sibling = (home_ / "project2" / "m.glb").string();
  touch(sibling);
  const std::pair<std::string, std::string> cases[] = {
      {sibling, sibling},
      {"deleted/relative.glb", "deleted/relative.glb"},  // used as stored
  };
  for (const auto& [file_path, shown] : cases) {
    const auto [reply, log] = reveal(file_path);
    EXPECT_EQ(reply, R"({"error":"File is outside the VS Code workspace (workspace: )" + root +
                         R"(). Move or copy it into the workspace to make it revealable.",)"
                         R"("ok":false,"outside_workspace":true,"path":")" + shown +
                         R"(","workspace_roots":")" + root + R"("})");
    EXPECT_EQ(log, "[reveal] OUTSIDE WORKSPACE: " + shown + " — VS Code Explorer can't show it\n");
  }
  // Checked once after the loop: a run in either case would have left a record behind.
  EXPECT_EQ(tool_args(), std::nullopt);
}

TEST_F(Reveal, PassesTheToolsFailureOnUntrimmed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string reply;
    std::string log_tail;
  };
  // The tool's newline is kept and the log line adds its own, hence two at the end of the first
  // case. The byte FF becomes U+FFFD, since the JSON library throws on invalid UTF-8. A signal
  // leaves no exit status, which is logged as None.
  const Case cases[] = {
      {"exit status 1", {{"code", "1"}, {"err", "not in workspace\n"}},
       R"({"error":"not in workspace\n","ok":false})",
       "[reveal]   FAIL exit=Some(1) stderr=not in workspace\n\n"},
      {"invalid UTF-8 on stderr", {{"code", "7"}, {"err", "bad\xff"}},
       R"({"error":"bad)" "\xEF\xBF\xBD" R"(","ok":false})",
       "[reveal]   FAIL exit=Some(7) stderr=bad\xEF\xBF\xBD\n"},
      {"killed by a signal", {{"err", "bye"}, {"kill", ""}}, R"({"error":"bye","ok":false})",
       "[reveal]   FAIL exit=None stderr=bye\n"},
  };
  const std::string file = (base_ / "m.glb").string();
  touch(file);
  for (const Case& c : cases) {
    // Answers of the previous case would otherwise leak into this one; removing a file that is not
    // there is no error.
    for (const char* name : {"code", "err", "kill"}) fs::remove(bin_ / name);
    for (const auto& [name, text] : c.files) answer(name, text);
    const auto [reply, log] = reveal(file);
    EXPECT_EQ(reply, c.reply) << c.what;
    EXPECT_EQ(log, "[reveal] POST /api/reveal → qorin-vscode reveal " + file + "\n" + c.log_tail)
        << c.what;
  }
}

TEST_F(Reveal, ReportsAToolThatCannotStart) {
  // This directory is never created, so the lookup of the tool finds nothing. The model is not
  // created either: its path is used as given, and without a project entry the tool is still
  // tried.
  set_env("PATH", (base_ / "empty").string());
  const auto [reply, log] = reveal((base_ / "m.glb").string());
  EXPECT_EQ(reply,
            R"j({"error":"qorin-vscode exec: No such file or directory (os error 2)","ok":false})j");
  EXPECT_THAT(log, ::testing::EndsWith(
                       "\n[reveal]   FAIL spawn No such file or directory (os error 2)\n"));
}

// The tool must get the exact bytes to find the file, whereas JSON can only carry valid UTF-8, so
// the reply and the log show U+FFFD in place of FF.
TEST_F(Reveal, HandsTheToolTheRawPathButShowsItDecodedLossily) {
  fs::create_directories(home_ / "project");
  const std::string raw = (home_ / "project" / "m\xff.glb").string();
  const std::string shown = (home_ / "project").string() + "/m\xEF\xBF\xBD.glb";
  touch(raw);
  const auto [reply, log] = reveal(raw);
  EXPECT_EQ(reply, R"({"ok":true,"path":")" + shown + R"("})");
  EXPECT_THAT(tool_args(), ::testing::Optional(ElementsAre("reveal", raw)));
  EXPECT_THAT(log, ::testing::StartsWith("[reveal] POST /api/reveal → qorin-vscode reveal " +
                                         shown + "\n"));
}

}  // namespace
}  // namespace qv
