// Converted models kept in the user's cache folder, so a second look at the
// same file costs no conversion. An entry is KEY.glb beside KEY.json (what
// the source was); the .json is written first and the .glb renamed into
// place last, so an entry is whole or absent. The folder is kept under a
// size cap by dropping the entries used longest ago.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "convert/converter.h"
#include "platform/result.h"

namespace qv {

// $XDG_CACHE_HOME/qorin-vistel, else ~/.cache/qorin-vistel; made 0700.
Result<std::filesystem::path> conversion_cache_dir();

// The cap: QORIN_VISTEL_CACHE_MB megabytes, else 2048.
std::uint64_t cache_size_cap();

struct CachedModel {
  std::filesystem::path glb;
  ConversionFacts facts;
};

// The entry of `key`, marked as just used; nullopt when absent or damaged.
std::optional<CachedModel> cached_model(const std::filesystem::path& dir, const std::string& key);

// A new name in `dir` for a conversion to write to (removed by the caller on failure).
std::filesystem::path scratch_glb(const std::filesystem::path& dir);

// Moves `written` into place as `key`'s entry; then drops the oldest
// entries until the folder holds at most `cap` bytes (never the new one).
Result<CachedModel> store_model(const std::filesystem::path& dir, const std::string& key,
                                const std::filesystem::path& written, const ConversionFacts& facts,
                                std::uint64_t cap);

}  // namespace qv
