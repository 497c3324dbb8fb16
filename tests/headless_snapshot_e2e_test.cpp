// `qorin-vistel snapshot OUT SOURCE`: the real program drawing files with
// Debian's Chromium in its headless mode. Each run gets a TMPDIR of its own,
// so "nothing left behind" means: that directory is empty again and no
// process mentions it in its command line or environment.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "headless/png_header.h"
#include "support.h"

extern char** environ;

namespace qv::test {
namespace {

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// A scratch TMPDIR for the program, and where its pictures go.
struct ScratchRun {
  TempDir root;
  fs::path tmp = root.path / "tmp";
  fs::path out = root.path / "out";
  ScratchRun() {
    fs::create_directory(tmp);
    fs::create_directory(out);
  }
  void expect_nothing_left() const {
    EXPECT_EQ(entries(tmp), std::vector<std::string>{});
    // The group is killed and reaped before the program ends; its last
    // members may still be on their way out when the status arrives.
    EXPECT_EQ(eventually([this] { return processes_mentioning(tmp.string()); },
                         [](const auto& left) { return left.empty(); }),
              std::vector<std::string>{});
  }
};

std::string picture_size(const fs::path& file) {
  const std::string bytes = read_text(file);
  return describe_png_size(bytes);
}

struct Case {
  std::string name;
  std::vector<std::string> args;  // after "snapshot OUT"; "@bad" stands for a broken model
  std::optional<std::string> browser;  // QORIN_VISTEL_BROWSER; "" leaves it unset with no chromium on PATH
  int status;
  std::string err_contains;
  std::vector<std::pair<std::string, std::string>> pictures;  // file in out/, its pixel size
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HeadlessSnapshot : public testing::TestWithParam<Case> {};

TEST_P(HeadlessSnapshot, draws_the_file_or_says_why_and_leaves_nothing_behind) {
  const Case& c = GetParam();
  ScratchRun run;
  write_text(run.root.path / "bad.glb", "glTF but not really");
  write_script(run.root.path, "crashing-browser", "kill -SEGV $$\n");
  std::vector<std::string> args = {"snapshot", (run.out / "pic.png").string()};
  for (const std::string& arg : c.args) args.push_back(arg == "@bad" ? (run.root.path / "bad.glb").string() : arg);

  ScopedEnv tmpdir("TMPDIR", run.tmp.string());
  std::optional<ScopedEnv> browser;
  std::optional<ScopedEnv> path;
  if (c.browser && c.browser->empty()) {
    browser.emplace("QORIN_VISTEL_BROWSER", std::nullopt);
    path.emplace("PATH", run.root.path.string());
  } else if (c.browser) {
    browser.emplace("QORIN_VISTEL_BROWSER", *c.browser == "@crash" ? (run.root.path / "crashing-browser").string()
                                                                   : *c.browser);
  }
  const Finished finished = run_program(args);

  EXPECT_EQ(finished.status, c.status) << finished.err;
  EXPECT_NE(finished.err.find(c.err_contains), std::string::npos) << finished.err;
  if (c.status != 0) {
    EXPECT_EQ(std::count(finished.err.begin(), finished.err.end(), '\n'), 1) << finished.err;
  }
  std::vector<std::string> written;
  for (const auto& [file, size] : c.pictures) {
    written.push_back(file);
    EXPECT_EQ(picture_size(run.out / file), size) << file;
    EXPECT_NE(finished.out.find("OK: wrote " + (run.out / file).string()), std::string::npos) << finished.out;
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(entries(run.out), written);
  run.expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlessSnapshot,
    testing::Values(
        Case{"model", {sample("board.glb"), "--width", "320", "--height", "200"}, std::nullopt, 0, "", {{"pic.png", "320x200"}}},
        Case{"drawing", {sample("sensor-board.svg"), "--width", "400"}, std::nullopt, 0, "", {{"pic.png", "400x274"}}},
        Case{"several_views_one_browser",
             {sample("board.glb"), "--view", "top,front,iso", "--width", "160", "--height", "100"},
             std::nullopt, 0, "",
             {{"pic-front.png", "160x100"}, {"pic-iso.png", "160x100"}, {"pic-top.png", "160x100"}}},
        Case{"sheet_of_four_views_at_the_asked_size", {sample("board.glb"), "--sheet", "--width", "641", "--height", "401"},
             std::nullopt, 0, "", {{"pic.png", "641x401"}}},
        Case{"sheet_of_a_drawing", {sample("sensor-board.svg"), "--sheet"}, std::nullopt, 2,
             "ERROR: snapshot failed: the page could not draw it: a drawing has one side: a sheet of views is for 3D models", {}},
        Case{"model_that_fails_to_load", {"@bad"}, std::nullopt, 2, "ERROR: snapshot failed: the page could not draw it: Model failed to load:", {}},
        Case{"no_browser_found", {sample("board.glb")}, "", 2,
             "ERROR: no browser to draw the picture: install Debian's chromium (apt-get install chromium) or set "
             "QORIN_VISTEL_BROWSER",
             {}},
        Case{"browser_named_but_missing", {sample("board.glb")}, "/nonexistent/chromium", 2,
             "ERROR: QORIN_VISTEL_BROWSER names /nonexistent/chromium, which is not a program that can be run", {}},
        Case{"browser_that_crashes", {sample("board.glb")}, "@crash", 2,
             "ERROR: snapshot failed: the browser ended before the picture was drawn (signal 11)", {}},
        Case{"missing_source", {"/nonexistent/board.glb"}, std::nullopt, 2,
             "ERROR: snapshot failed: source not found: /nonexistent/board.glb", {}},
        Case{"isolated_and_cut", {sample("board.glb"), "--view", "top", "--isolate", "U1,C4", "--section", "z:0.5:flip",
                                  "--ground", "off", "--width", "160", "--height", "100"},
             std::nullopt, 0, "", {{"pic.png", "160x100"}}},
        Case{"unknown_part", {sample("board.glb"), "--isolate", "U9"}, std::nullopt, 2,
             "ERROR: snapshot failed: no part is named \"U9\"; did you mean \"U1\"", {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

struct Refusal {
  std::string name;
  std::vector<std::string> args;  // "@out" is OUT, "@src" the model, "@link" a link to it, "@dangling" a link to nothing
  std::string err;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class SnapshotRefusal : public testing::TestWithParam<Refusal> {};

// Refused before any browser starts: one line, status 2, nothing written
// and the model untouched.
TEST_P(SnapshotRefusal, is_said_at_once_and_touches_nothing) {
  const Refusal& c = GetParam();
  ScratchRun run;
  const fs::path model = run.root.path / "board.glb";
  fs::copy_file(sample("board.glb"), model);
  fs::create_symlink(model, run.root.path / "link.png");
  fs::create_symlink(run.root.path / "gone" / "x.png", run.root.path / "dangling.png");
  std::vector<std::string> args = {"snapshot"};
  for (const std::string& arg : c.args) {
    if (arg == "@out") args.push_back((run.out / "pic.png").string());
    else if (arg == "@src") args.push_back(model.string());
    else if (arg == "@link") args.push_back((run.root.path / "link.png").string());
    else if (arg == "@dangling") args.push_back((run.root.path / "dangling.png").string());
    else args.push_back(arg);
  }
  ScopedEnv tmpdir("TMPDIR", run.tmp.string());
  const Finished finished = run_program(args);
  EXPECT_EQ(finished.status, 2);
  std::string expected = c.err;
  for (const auto& [mark, path] : {std::pair<std::string, std::string>{"@src", model.string()},
                                   {"@link", (run.root.path / "link.png").string()},
                                   {"@dangling", (run.root.path / "dangling.png").string()},
                                   {"@gone", (run.root.path / "gone" / "x.png").string()}}) {
    for (std::size_t at; (at = expected.find(mark)) != std::string::npos;) expected.replace(at, mark.size(), path);
  }
  EXPECT_EQ(finished.err, expected);
  EXPECT_EQ(entries(run.out), std::vector<std::string>{});
  EXPECT_EQ(read_text(model), read_text(sample("board.glb")));
  run.expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotRefusal,
    testing::Values(
        Refusal{"out_is_the_source", {"@src", "@src"}, "ERROR: write @src: it is the file being pictured, @src\n"},
        Refusal{"out_links_to_the_source", {"@link", "@src"}, "ERROR: write @link: it is the file being pictured, @src\n"},
        Refusal{"out_links_to_nothing", {"@dangling", "@src"},
                "ERROR: write @dangling: it is a link to @gone, which cannot be reached (No such file or directory (os error 2))\n"},
        Refusal{"larger_than_the_renderer_draws", {"@out", "@src", "--width", "8192", "--height", "8192"},
                "ERROR: a picture of 8192x8192 is larger than the renderer is given to draw: at most 16,777,216 pixels "
                "(4096x4096, 8192x2048); ask for a smaller one\n"},
        Refusal{"section_not_understood", {"@out", "@src", "--section", "z:2"},
                "ERROR: the section's place '2' is not a fraction 0 to 1\n"},
        Refusal{"state_for_a_running_preview", {"@out", "--isolate", "U1", "--port", "1"},
                "ERROR: --isolate, --hide, --section, --ground and --kicad are for a SOURCE; a running preview is "
                "pictured as it shows: change it with `isolate`, `hide`, `section` and `toggle`\n"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// With no page open on a running preview, the command draws through a
// headless page of its own and closes it; the preview's state is what shows.
TEST(SnapshotOfAPreview, with_no_page_open_is_drawn_by_a_page_of_its_own_and_leaves_no_browser) {
  ScratchRun run;
  Viewer viewer({"view", sample("board.glb"), "--no-tab"});
  ScopedEnv tmpdir("TMPDIR", run.tmp.string());  // the commands' scratch, not the preview's
  const std::string port = std::to_string(viewer.port());
  const fs::path whole = run.out / "whole.png";
  const fs::path alone = run.out / "alone.png";
  ASSERT_EQ(run_program({"snapshot", whole.string(), "--port", port, "--width", "160", "--height", "100"}).status, 0);
  ASSERT_EQ(run_program({"isolate", "U1", "--port", port}).status, 0);
  // Within the half minute the preview still counts the closed page as open.
  const Finished second = run_program({"snapshot", alone.string(), "--port", port, "--width", "160", "--height", "100"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(picture_size(alone), "160x100");
  EXPECT_NE(read_text(whole), read_text(alone)) << "the isolation shows";
  run.expect_nothing_left();
}

struct Interruption {
  std::string name;
  int signal;
  bool cleans_up;  // the program itself removes the browser's files
};

void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

class HeadlessSnapshotInterrupt : public testing::TestWithParam<Interruption> {};

// Ctrl-C reaches the program (the browser has a process group of its own):
// it stops the browser, removes its files and ends as interrupted. A
// program killed outright cleans nothing up, yet its browser must not live
// on: it quits once the program's end of its DevTools pipe is gone.
TEST_P(HeadlessSnapshotInterrupt, during_the_render_leaves_no_browser_running) {
  const Interruption& c = GetParam();
  ScratchRun run;
  ScopedEnv tmpdir("TMPDIR", run.tmp.string());
  std::vector<std::string> args = {QV_BINARY, "snapshot", (run.out / "pic.png").string(), sample("board.glb")};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, QV_BINARY, nullptr, nullptr, argv.data(), environ), 0);

  // The browser is up and has made its profile: the render is under way.
  const auto browser_up = eventually([&] { return processes_mentioning(run.tmp.string()).size(); },
                                     [](std::size_t n) { return n > 1; });
  EXPECT_GT(browser_up, 1u);
  ::kill(pid, c.signal);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
  EXPECT_EQ(entries(run.out), std::vector<std::string>{});
  if (c.cleans_up) {
    run.expect_nothing_left();
  } else {
    EXPECT_EQ(eventually([&] { return processes_mentioning(run.tmp.string()); },
                         [](const auto& left) { return left.empty(); }),
              std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HeadlessSnapshotInterrupt,
                         testing::Values(Interruption{"ctrl_c", SIGINT, true}, Interruption{"sigkill", SIGKILL, false}),
                         [](const testing::TestParamInfo<Interruption>& info) { return info.param.name; });

}  // namespace
}  // namespace qv::test
