/*
 * Checks that a scratch directory's name tells its owner, that the sweep removes directories of
 * ended owners and leaves other entries, and that a directory goes away with its ScratchDir. The
 * sweep test fills a root of its own with entries that differ in owner or kind, then looks at
 * which are left.
 */
#include "headless/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

// The child is reaped before its pid is returned, so not even a zombie holds that number. _exit
// skips the exit handlers copied from the test process.
pid_t ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(ScratchDirOwner, is_read_from_the_name_alone) {
  EXPECT_EQ(scratch_dir_owner("qv-4242-a1B2c3"), 4242);
  // In turn: no second dash, four characters after it instead of six, no digits, a pid of zero, a
  // letter among the digits, another prefix.
  for (const char* other : {"qv-a1B2c3", "qv-4242-a1B2", "qv--a1B2c3", "qv-0-a1B2c3", "qv-42x-a1B2c3", "qorin-4242-a1B2c3"}) {
    EXPECT_EQ(scratch_dir_owner(other), std::nullopt) << other;
  }
}

// Folders of a browser killed with -9 used to stay for ever.
TEST(ScratchDirs, of_dead_owners_are_swept_and_those_of_live_ones_and_links_stay) {
  const fs::path root = fs::temp_directory_path() / ("qv-sweep-test-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "elsewhere");
  std::ofstream(root / "elsewhere" / "keep") << "kept";
  const pid_t dead = ended_pid();
  const std::string dead_name = "qv-" + std::to_string(dead) + "-aaaaaa";
  const std::string live_name = "qv-" + std::to_string(::getpid()) + "-bbbbbb";
  // A live process other than this one, so has_ended has to spare it, not the comparison with
  // getpid().
  const std::string parent_name = "qv-" + std::to_string(::getppid()) + "-cccccc";
  // The owner is dead, but lstat sees the link itself and not the directory behind it.
  const std::string link_name = "qv-" + std::to_string(dead) + "-dddddd";
  fs::create_directories(root / dead_name / "profile" / "deep");
  fs::create_directories(root / live_name);
  fs::create_directories(root / parent_name);
  fs::create_directory_symlink(root / "elsewhere", root / link_name);
  std::ofstream(root / ("qv-" + std::to_string(dead) + "-eeeeee")) << "a file, not a folder";

  sweep_dead_scratch_dirs(root.string());

  EXPECT_FALSE(fs::exists(root / dead_name));
  EXPECT_TRUE(fs::is_directory(root / live_name));
  EXPECT_TRUE(fs::is_directory(root / parent_name));
  EXPECT_TRUE(fs::is_symlink(root / link_name));
  EXPECT_TRUE(fs::exists(root / "elsewhere" / "keep"));
  EXPECT_TRUE(fs::exists(root / ("qv-" + std::to_string(dead) + "-eeeeee")));
  fs::remove_all(root);
}

TEST(ScratchDirs, are_named_after_their_owner_and_removed_with_it) {
  std::string path;
  {
    Result<ScratchDir> dir = ScratchDir::make();
    ASSERT_TRUE(dir) << dir.error();
    path = dir.value().path();
    EXPECT_EQ(scratch_dir_owner(fs::path(path).filename().string()), ::getpid());
    // mkdtemp creates the directory with mode 0700, closed to other users.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace qv
