/*
 * Keeps converted models on disk as pairs, KEY.glb beside KEY.json with the facts of the
 * conversion. A new model is written under a name from scratch_glb, and store_model renames it
 * into place and evicts the models unused for longest. cached_model sets a model's modification
 * time at each hit, and evict sorts by that time, so nothing else records use.
 */
#include "convert/cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/files.h"
#include "platform/os_error.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t DEFAULT_CAP_MB = 2048;
// Scratch files a killed program left behind are dropped once this old.
constexpr auto SCRATCH_AGE_LIMIT = std::chrono::hours(1);

nlohmann::json facts_json(const ConversionFacts& facts) {
  return {{"format", facts.format}, {"source_unit", facts.source_unit}, {"problems", facts.problems}};
}

std::optional<ConversionFacts> read_facts(const fs::path& file) {
  Result<std::string> text = read_file(file.string());
  if (!text) return std::nullopt;
  const nlohmann::json json = nlohmann::json::parse(text.value(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  // at() throws on a missing member and get() on one of the wrong type; either way the facts count
  // as unreadable, which cached_model treats as a miss.
  try {
    return ConversionFacts{json.at("format").get<std::string>(), json.at("source_unit").get<std::string>(),
                           json.at("problems").get<std::vector<std::string>>()};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

struct Entry {
  fs::path glb;
  fs::file_time_type used;
  std::uint64_t bytes = 0;
};

void drop_entry(const fs::path& glb) {
  std::error_code ignored;
  fs::remove(glb, ignored);
  // replace_extension changes `facts` itself, so the path removed is KEY.json.
  fs::path facts = glb;
  fs::remove(facts.replace_extension(".json"), ignored);
}

void evict(const fs::path& dir, const fs::path& keep, std::uint64_t cap) {
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& item : fs::directory_iterator(dir, error)) {
    std::error_code ignored;
    const fs::path& path = item.path();
    const auto modified = item.last_write_time(ignored);
    // Tested before the extension, since scratch files end in .glb too and could otherwise be
    // evicted while still being written. They do not count towards the total either.
    if (path.filename().string().starts_with("scratch-")) {
      if (now - modified > SCRATCH_AGE_LIMIT) fs::remove(path, ignored);
      continue;
    }
    const std::uint64_t bytes = item.is_regular_file(ignored) ? item.file_size(ignored) : 0;
    total += bytes;
    if (path.extension() == ".glb") entries.push_back({path, modified, bytes});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  for (const Entry& entry : entries) {
    // With a cap of 100 and models of 60, 30 and 40 bytes, oldest first and facts files left
    // aside, the total of 130 falls to 70 after one drop and the loop ends.
    if (total <= cap) break;
    // The model just stored stays even when it alone exceeds the cap, as store_model is about to
    // return its path. The paths compare equal because both are built from the same dir.
    if (entry.glb == keep) continue;
    drop_entry(entry.glb);
    total -= std::min(total, entry.bytes);
  }
}

}  // namespace

Result<fs::path> conversion_cache_dir() {
  fs::path base;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // Only an absolute path is taken; a relative XDG_CACHE_HOME is passed over for HOME.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (home != nullptr && home[0] == '/') {
    base = fs::path(home) / ".cache";
  } else {
    return Error{"no cache folder: neither XDG_CACHE_HOME nor HOME is set"};
  }
  const fs::path dir = base / "qorin-vistel";
  if (Status made = make_directories(base.string()); !made) return Error{"create " + base.string() + ": " + made.error()};
  // mkdir makes one level only, hence the base folder first. Mode 0700 closes a new folder to
  // other users; one that exists already is accepted with the mode it has.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Error{"create " + dir.string() + ": " + os_error_text(errno)};
  return dir;
}

std::uint64_t cache_size_cap() {
  const char* text = std::getenv("QORIN_VISTEL_CACHE_MB");
  std::uint64_t mb = 0;
  if (text != nullptr) {
    const std::string_view view = text;
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), mb);
    // The whole text must be a number: "512" gives 512,000,000 bytes, while "512MB" falls back to
    // the default. "0" is valid and leaves just the model being stored.
    if (ec == std::errc() && end == view.data() + view.size()) return mb * 1000 * 1000;
  }
  return DEFAULT_CAP_MB * 1000 * 1000;
}

std::optional<CachedModel> cached_model(const fs::path& dir, const std::string& key) {
  const fs::path glb = dir / (key + ".glb");
  std::error_code error;
  if (!fs::is_regular_file(glb, error)) return std::nullopt;
  std::optional<ConversionFacts> facts = read_facts(dir / (key + ".json"));
  if (!facts) return std::nullopt;
  // The time of last use, which eviction goes by.
  fs::last_write_time(glb, fs::file_time_type::clock::now(), error);
  return CachedModel{glb, *facts};
}

// The pid tells processes apart and the counter calls within one, with the clock added for a pid
// used again. The "scratch-" prefix must match the one evict looks for, and being in `dir` keeps
// the later rename on one file system.
fs::path scratch_glb(const fs::path& dir) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return dir / ("scratch-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(stamp) + ".glb");
}

Result<CachedModel> store_model(const fs::path& dir, const std::string& key, const fs::path& written,
                                const ConversionFacts& facts, std::uint64_t cap) {
  const fs::path glb = dir / (key + ".glb");
  const fs::path json = dir / (key + ".json");
  // The facts go first, so that a new model never appears under its key without them. If the
  // rename then fails, facts without a model are still a miss for cached_model.
  if (Status saved = replace_file(json.string(), facts_json(facts).dump()); !saved) {
    return Error{"write " + json.string() + ": " + saved.error()};
  }
  std::error_code error;
  fs::rename(written, glb, error);
  if (error) return Error{"rename " + written.string() + " to " + glb.string() + ": " + error.message()};
  evict(dir, glb, cap);
  return CachedModel{glb, facts};
}

}  // namespace qv
