/*
 * Runs the file helpers against real temporary directories. Besides contents, the tests count
 * directory entries, so a temporary file left by replace_file is noticed after success and failure
 * alike. Error texts are checked for the system's wording or its number.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../../tests/support.h"

namespace qv {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

TEST(ReplaceFile, writes_the_bytes_and_replaces_an_earlier_file) {
  TempDir dir;
  const std::string path = (dir.path / "out.glb").string();
  // The length is given because the data holds a zero byte, at which a plain literal would end.
  ASSERT_TRUE(replace_file(path, std::string("a\0b", 3)));
  EXPECT_EQ(read_text(path), std::string("a\0b", 3));
  ASSERT_TRUE(replace_file(path, "second"));
  EXPECT_EQ(read_text(path), "second");
  // One entry means that the temporary files of both writes are gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(ReplaceFile, replaces_a_planted_link_instead_of_writing_through_it) {
  TempDir dir;
  const auto victim = dir.path / "victim";
  write_text(victim, "keep");
  const auto name = dir.path / "qorin-vistel-x.glb";
  std::filesystem::create_symlink(victim, name);
  ASSERT_TRUE(replace_file(name.string(), "body"));
  EXPECT_EQ(read_text(victim), "keep");
  // The link itself was replaced by a regular file; its target keeps its text.
  EXPECT_FALSE(std::filesystem::is_symlink(name));
  EXPECT_EQ(read_text(name), "body");
}

TEST(ReplaceFile, reports_the_system_error_and_leaves_nothing_behind) {
  TempDir dir;
  const auto blocker = dir.path / "taken";
  std::filesystem::create_directory(blocker);
  write_text(blocker / "inside", "x");  // a non-empty directory cannot be renamed over
  const Status written = replace_file(blocker.string(), "body");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("(os error "), std::string::npos);
  // Only the blocking directory remains, so the temporary file was removed after the failed
  // rename.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(ReadFile, reports_a_missing_file_with_the_system_text) {
  const Result<std::string> r = read_file("/nonexistent/qv");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qv
