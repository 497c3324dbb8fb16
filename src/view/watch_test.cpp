/*
 * Checks the reload of a changed model at three depths: reading the length a GLB header states,
 * the rule that calls a file settled, and a real watch on a scratch file. The first two take their
 * sizes and quiet times as arguments, so they need neither disk nor clock. The watch tests share a
 * fixture that writes a whole 64-byte model, after which start() attaches a callback that only
 * counts. Each test then changes the file and compares the count with the number of versions it
 * expects, so the model present at the start must not count.
 */
#include "view/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Builds the 12 bytes a binary glTF opens with: magic, version 2, then the total length, lowest
// byte first. A length of 100 ends in the bytes 64 00 00 00 (hex).
std::string glb_header(std::uint32_t length) {
  std::string header = "glTF";
  // The explicit count of 4 keeps the zero bytes; built from the literal alone, the string would
  // end after the first byte.
  header += std::string("\x02\x00\x00\x00", 4);
  for (int i = 0; i < 4; ++i) header += static_cast<char>((length >> (8 * i)) & 0xFF);
  return header;
}

TEST(GlbStatedLength, reads_the_little_endian_length_after_the_magic_and_version) {
  EXPECT_EQ(glb_stated_length(glb_header(100)), 100u);
  // Four different bytes, so a reader that swaps their order gives another number.
  EXPECT_EQ(glb_stated_length(glb_header(0x01020304)), 0x01020304u);
  // Eleven bytes are one short of the full length field.
  EXPECT_EQ(glb_stated_length(glb_header(100).substr(0, 11)), std::nullopt);
  EXPECT_EQ(glb_stated_length("GLTF" + glb_header(100).substr(4)), std::nullopt);
  EXPECT_EQ(glb_stated_length(""), std::nullopt);
}

TEST(SettleRule, shows_a_file_only_when_it_is_whole_and_left_alone) {
  const auto glb = [](std::uint64_t size, std::optional<std::uint32_t> stated) {
    return FileFacts{.exists = true, .size = size, .stated_length = stated, .signature = "x"};
  };
  const FileFacts svg{.exists = true, .size = 10, .stated_length = std::nullopt, .signature = "x"};
  struct Case {
    const char* what;
    SourceKind kind;
    FileFacts facts;
    std::chrono::milliseconds quiet;
    bool settled;
  };
  // The quiet limit is inclusive: exactly the settle time passes and 1 ms less does not. The 10 s
  // rows show that no amount of waiting makes up for a wrong size.
  const Case cases[] = {
      {"whole glb, quiet long enough", SourceKind::Glb, glb(100, 100), GLB_SETTLE, true},
      {"whole glb, still being touched", SourceKind::Glb, glb(100, 100), GLB_SETTLE - 1ms, false},
      {"glb shorter than its header says", SourceKind::Glb, glb(60, 100), 10s, false},
      {"glb longer than its header says", SourceKind::Glb, glb(140, 100), 10s, false},
      {"not a binary glTF at all", SourceKind::Glb, glb(100, std::nullopt), 10s, false},
      {"file gone", SourceKind::Glb, FileFacts{}, 10s, false},
      {"svg, quiet long enough", SourceKind::Svg, svg, SVG_SETTLE, true},
      {"svg, still being written", SourceKind::Svg, svg, SVG_SETTLE - 1ms, false},
      {"svg truncated to nothing", SourceKind::Svg, FileFacts{.exists = true, .size = 0}, 10s, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_settled(c.kind, c.facts, c.quiet), c.settled) << c.what;
}

// A real watch on a scratch directory, counting the versions it reports.
class WatchedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests running at the same time out of each other's
    // directory.
    dir = fs::temp_directory_path() / ("qv-watch-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    path = (dir / "m.glb").string();
    write(path, whole_glb(64));
  }
  void TearDown() override { fs::remove_all(dir); }

  // `length` counts the header too and must be at least 12, or the unsigned subtraction wraps.
  // whole_glb(80) is 12 header bytes and 68 of filler.
  static std::string whole_glb(std::uint32_t length) { return glb_header(length) + std::string(length - 12, 'x'); }
  static void write(const std::string& file, const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file when
    // write() returns.
    std::ofstream(file, std::ios::binary | mode) << bytes;
  }
  void start() {
    ASSERT_TRUE(watch_file(path, SourceKind::Glb, [this] { ++versions; }).ok());
  }
  // Waits well past the settle time for the count to reach `n`.
  bool reaches(int n) {
    // Polls for at most 40 x 50 ms = 2 s. The further wait below lets a surplus report arrive,
    // which the equality test then catches; for n = 0 that wait is the whole check.
    for (int i = 0; i < 40 && versions.load() < n; ++i) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(GLB_SETTLE * 3);
    return versions.load() == n;
  }

  fs::path dir;
  std::string path;
  std::atomic<int> versions{0};
};

TEST_F(WatchedFile, a_rewrite_in_place_is_one_new_version) {
  start();
  write(path, whole_glb(80));
  EXPECT_TRUE(reaches(1)) << versions.load();
}

TEST_F(WatchedFile, a_slow_write_is_reported_only_once_the_file_is_whole) {
  start();
  const std::string next = whole_glb(200);
  // The header already promises 200 bytes, so at 50 and at 100 bytes the sizes disagree however
  // long the writer pauses.
  write(path, next.substr(0, 50));
  std::this_thread::sleep_for(GLB_SETTLE * 3);  // a writer pausing mid-file
  write(path, next.substr(50, 50), std::ios::app);
  std::this_thread::sleep_for(GLB_SETTLE * 3);
  EXPECT_EQ(versions.load(), 0) << "a half-written model was reported";
  write(path, next.substr(100), std::ios::app);
  EXPECT_TRUE(reaches(1)) << versions.load();
}

TEST_F(WatchedFile, a_file_renamed_over_the_name_is_a_new_version) {
  start();
  write((dir / "m.glb.tmp").string(), whole_glb(90));
  fs::rename(dir / "m.glb.tmp", path);
  EXPECT_TRUE(reaches(1)) << versions.load();
}

TEST_F(WatchedFile, a_deleted_file_is_picked_up_when_it_comes_back) {
  start();
  fs::remove(path);
  std::this_thread::sleep_for(GLB_SETTLE * 3);
  EXPECT_EQ(versions.load(), 0);
  write(path, whole_glb(64));
  EXPECT_TRUE(reaches(1)) << versions.load();
}

// A page must hear of a file that stays unfit to show, to say why it keeps the last good model.
TEST_F(WatchedFile, a_file_left_unfinished_is_a_version_once_left_so_for_a_while) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> spoil;
  };
  const std::vector<Case> cases = {
      {"cut short", [](const std::string& file) { write(file, whole_glb(200).substr(0, 60)); }},
      {"emptied", [](const std::string& file) { write(file, ""); }},
      {"not a glb", [](const std::string& file) { write(file, "<html>not found</html>"); }},
      {"deleted", [](const std::string& file) { fs::remove(file); }},
  };
  start();
  // Each case adds two versions, one for the spoiled file and one for the mended one, so the four
  // cases end at 8.
  int expected = 0;
  for (const Case& c : cases) {
    c.spoil(path);
    std::this_thread::sleep_for(GLB_SETTLE * 3);
    EXPECT_EQ(versions.load(), expected) << c.what << ": reported while it may still be being written";
    std::this_thread::sleep_for(LEFT_BROKEN);
    EXPECT_TRUE(reaches(++expected)) << c.what << ": " << versions.load();
    // The length grows with the count (68, 76, 84, 92), so no mended file has the size of an
    // earlier one.
    write(path, whole_glb(64 + 4 * expected));
    EXPECT_TRUE(reaches(++expected)) << c.what << ", mended: " << versions.load();
  }
}

TEST_F(WatchedFile, other_files_in_the_directory_and_attribute_changes_are_not_versions) {
  start();
  write((dir / "other.glb").string(), whole_glb(64));
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(reaches(0)) << versions;
}

}  // namespace
}  // namespace qv
