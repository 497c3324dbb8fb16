/*
 * Exercises the cache through its public functions on a real folder. Each test starts with an
 * empty temporary folder, fills it mostly through `store`, then checks what `cached_model` finds
 * and which files remain. Age is played by setting back a file's write time, so no test has to
 * wait.
 */
#include "convert/cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct CacheTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-cache-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in `pattern`, so `dir` can be taken from it only
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // A conversion's output of `bytes` bytes, stored as `key`, used `age` ago.
  void store(const std::string& key, std::size_t bytes, std::chrono::minutes age, std::uint64_t cap = 1 << 30) {
    const fs::path written = scratch_glb(dir);
    ASSERT_TRUE(replace_file(written.string(), std::string(bytes, 'g')));
    ASSERT_TRUE(store_model(dir, key, written, ConversionFacts{"STEP", "mm", {}}, cap));
    // Set back only after storing: `cap` is applied while the entry still has its own time, and
    // `age` counts from the next call on.
    fs::last_write_time(dir / (key + ".glb"), fs::file_time_type::clock::now() - age);
  }
};

TEST_F(CacheTest, AStoredModelIsFoundWithItsFactsAndNothingElseIsLeftBehind) {
  store("k1", 100, std::chrono::minutes(0));
  const std::optional<CachedModel> found = cached_model(dir, "k1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->glb, dir / "k1.glb");
  EXPECT_EQ(found->facts.format, "STEP");
  EXPECT_EQ(found->facts.source_unit, "mm");
  EXPECT_FALSE(cached_model(dir, "k2"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2u) << "the model and its facts, no scratch file";
}

TEST_F(CacheTest, AModelWithoutItsFactsIsNoEntry) {
  store("k1", 100, std::chrono::minutes(0));
  fs::remove(dir / "k1.json");
  EXPECT_FALSE(cached_model(dir, "k1"));
  std::ofstream(dir / "k1.json") << "{not json";
  EXPECT_FALSE(cached_model(dir, "k1"));
}

TEST_F(CacheTest, OverTheCapTheEntriesUsedLongestAgoGoFirstAndTheNewOneStays) {
  store("old", 1000, std::chrono::minutes(30));
  store("recent", 1000, std::chrono::minutes(10));
  ASSERT_TRUE(cached_model(dir, "old"));  // a look counts as a use: "old" is now the newest
  // Three models make 3000 bytes, over the cap of 2300; without "recent" 2000 remain, which leaves
  // 300 for the two small .json files.
  store("new", 1000, std::chrono::minutes(0), 2300);
  EXPECT_FALSE(cached_model(dir, "recent"));
  EXPECT_FALSE(fs::exists(dir / "recent.json"));
  EXPECT_TRUE(cached_model(dir, "old"));
  EXPECT_TRUE(cached_model(dir, "new"));
}

TEST_F(CacheTest, ScratchFilesAKilledProgramLeftAreDroppedOnceOld) {
  const fs::path stale = scratch_glb(dir);
  const fs::path fresh = scratch_glb(dir);
  std::ofstream(stale) << "half";
  std::ofstream(fresh) << "being written";
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(2));
  // The sweep happens within this call; `fresh`, written moments ago, could belong to a conversion
  // still running.
  store("k1", 10, std::chrono::minutes(0));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
}

}  // namespace
}  // namespace qv
