/*
 * Checks the two decisions behind finding previews without a server or an open port: whether a
 * preview shows a given file, tried on real files and a symbolic link, and which health bodies
 * count as a preview.
 */
#include "client/discover.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ShowsFile, the_same_file_however_it_is_named_or_the_same_url) {
  // The pid keeps test runs at the same time apart; create_symlink below throws if the link
  // already exists.
  const fs::path dir = fs::temp_directory_path() / ("qv-shows-" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "m.glb") << "m";
  std::ofstream(dir / "other.glb") << "o";
  fs::create_symlink(dir / "m.glb", dir / "link.glb");
  const RunningPreview local{.port = 8780, .pid = 1, .file = (dir / "m.glb").string(), .source = "m.glb"};
  // This file need not exist, since a URL is compared with the source text alone.
  const RunningPreview remote{.port = 8781, .pid = 2, .file = "/tmp/qorin-vistel-m-abcdef.glb",
                              .source = "https://host/m.glb"};
  const struct {
    const RunningPreview& preview;
    std::string file;
    bool shown;
  } cases[] = {
      {local, (dir / "m.glb").string(), true},
      {local, (dir / "sub" / ".." / "m.glb").string(), true},
      {local, (dir / "link.glb").string(), true},
      {local, (dir / "other.glb").string(), false},
      {local, "m.glb", false},  // typed as the preview's source, but here it names another file
      {remote, "https://host/m.glb", true},
      {remote, "https://host/other/m.glb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shows_file(c.preview, c.file), c.shown) << c.file;
  fs::remove_all(dir);
}

TEST(HealthReply, is_a_preview_only_with_its_pid_and_file) {
  const std::optional<RunningPreview> preview = parse_health(
      8785, R"({"file":"/p/m.glb","kind":"glb","pageOpen":true,"pid":42,"source":"m.glb","title":"m.glb","version":"0.1.0"})");
  // Must stop the test on failure, because the next lines dereference the value.
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->port, 8785);
  EXPECT_EQ(preview->pid, 42);
  EXPECT_EQ(preview->file, "/p/m.glb");
  EXPECT_TRUE(preview->page_open);
  // In order: empty, not JSON, neither key, no pid, a pid that is a string, no file.
  for (const char* other : {"", "not found", R"({"ok":true,"seq":0})", R"({"file":"/p/m.glb"})",
                            R"({"file":"/p/m.glb","pid":"42"})", R"({"pid":42})"}) {
    EXPECT_FALSE(parse_health(8785, other)) << other;
  }
}

}  // namespace
}  // namespace qv
