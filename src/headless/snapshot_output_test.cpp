// What `snapshot OUT` and the MCP tool's `out` may write, decided before
// anything is drawn and again at the write.
#include "headless/snapshot_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "../tests/support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
// Only the signature at the front is PNG. The text after it is no image data, so the cases that
// accept these bytes show that the check does not decode a picture.
const std::string PNG_BYTES = "\x89PNG\r\n\x1a\nnot much of a picture";

// One row of the table. `make` runs inside the row's own directory and may create files or links
// there before it returns the path, so a row's set-up and its OUT stay together.
struct OutputCase {
  const char* name;
  std::function<std::string(const fs::path& dir)> make;  // the OUT to check
  OutputRule rule;
  bool usable;
  // Looked for as a substring of the error. It is empty in the usable rows, where no error is
  // read.
  const char* says;  // in the refusal
};

// The rows come in pairs that differ in one thing: the same text file is usable under AsShell and
// refused under NewOrPng, while the pictured file is refused even under AsShell.
TEST(SnapshotOutput, refuses_before_drawing_what_could_never_take_the_picture) {
  const std::vector<OutputCase> cases = {
      {"a new name", [](const fs::path& d) { return (d / "new.png").string(); }, OutputRule::AsShell, true, ""},
      {"a new name, for a client", [](const fs::path& d) { return (d / "new.png").string(); }, OutputRule::NewOrPng, true, ""},
      {"a folder that does not exist", [](const fs::path& d) { return (d / "no" / "a.png").string(); }, OutputRule::NewOrPng,
       false, "No such file"},
      {"a folder", [](const fs::path& d) { return d.string(); }, OutputRule::AsShell, false, "Is a directory"},
      {"the pictured file", [](const fs::path& d) { return (d / "board.glb").string(); }, OutputRule::AsShell, false,
       "the file being pictured"},
      {"a link to the pictured file",
       [](const fs::path& d) {
         // The link's own name differs from the model's, so comparing the two paths as text would
         // miss that writing here lands on the model.
         fs::create_symlink(d / "board.glb", d / "out.png");
         return (d / "out.png").string();
       },
       OutputRule::AsShell, false, "the file being pictured"},
      {"a link to nothing",
       [](const fs::path& d) {
         // The folder `gone` does not exist either, so the link has nothing to resolve to.
         fs::create_symlink(d / "gone" / "x.png", d / "dangling.png");
         return (d / "dangling.png").string();
       },
       OutputRule::AsShell, false, "a link to"},
      {"a text file, for the shell", [](const fs::path& d) { test::write_text((d / "notes.txt").string(), "keep"); return (d / "notes.txt").string(); },
       OutputRule::AsShell, true, ""},
      {"a text file, for a client", [](const fs::path& d) { test::write_text((d / "notes.txt").string(), "keep"); return (d / "notes.txt").string(); },
       OutputRule::NewOrPng, false, "not a PNG"},
      {"a link to a text file, for a client",
       [](const fs::path& d) {
         // The link is named like a picture and its target holds text, so the refusal has to come
         // from the content behind the link and not from the extension.
         test::write_text((d / "bashrc").string(), "alias ls='ls -F'\n");
         fs::create_symlink(d / "bashrc", d / "shot.png");
         return (d / "shot.png").string();
       },
       OutputRule::NewOrPng, false, "not a PNG"},
      {"an empty file, for a client", [](const fs::path& d) { test::write_text((d / "e.png").string(), ""); return (d / "e.png").string(); },
       OutputRule::NewOrPng, false, "not a PNG"},
      {"an earlier PNG, for a client", [](const fs::path& d) { test::write_text((d / "old.png").string(), PNG_BYTES); return (d / "old.png").string(); },
       OutputRule::NewOrPng, true, ""},
      {"standard output, for a client", [](const fs::path&) { return std::string("-"); }, OutputRule::NewOrPng, false, "no file name"},
  };
  for (const OutputCase& c : cases) {
    // Declared inside the loop so that the files and links one row makes cannot change the result
    // of the next.
    const test::TempDir dir;
    // Must be written before `make` runs: two rows hand back this file or a link to it as OUT.
    test::write_text((dir.path / "board.glb").string(), "glTF");
    const std::string out = c.make(dir.path);
    const Status checked = check_snapshot_output(out, c.rule, (dir.path / "board.glb").string());
    EXPECT_EQ(bool(checked), c.usable) << c.name;
    if (!checked) {
      EXPECT_NE(checked.error().find(c.says), std::string::npos) << c.name << ": " << checked.error();
    }
  }
}

// Calls the write without a check before it, so the rule has to be applied by the write itself.
TEST(SnapshotOutput, a_client_write_replaces_a_png_and_never_another_kind_of_file) {
  const test::TempDir dir;
  const std::string png = (dir.path / "old.png").string();
  test::write_text(png, PNG_BYTES);
  ASSERT_TRUE(write_snapshot_output(png, "\x89PNG\r\n\x1a\nnew", OutputRule::NewOrPng));
  // The old content was 29 bytes and the new is 11, so comparing the whole file also shows that no
  // tail of the old one is left.
  EXPECT_EQ(test::read_text(png), "\x89PNG\r\n\x1a\nnew");

  // A file that became something else after the check is left as it is.
  const std::string rc = (dir.path / "bashrc").string();
  test::write_text(rc, "export PATH\n");
  const Status refused = write_snapshot_output(rc, PNG_BYTES, OutputRule::NewOrPng);
  ASSERT_FALSE(refused);
  // Opening the file for truncation before looking at its content would leave it empty here, even
  // with the refusal returned.
  EXPECT_EQ(test::read_text(rc), "export PATH\n");

  // Nothing exists under this name yet, which is the other case NewOrPng allows.
  const std::string fresh = (dir.path / "fresh.png").string();
  ASSERT_TRUE(write_snapshot_output(fresh, PNG_BYTES, OutputRule::NewOrPng));
  EXPECT_EQ(test::read_text(fresh), PNG_BYTES);
}

}  // namespace
}  // namespace qv
