// The front door for a file that must be converted before it is shown: the
// cached .glb when the same bytes were converted before by the same
// converter, else a conversion apart (convert/child.h) stored in the cache.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "convert/converter.h"
#include "platform/result.h"

namespace qv {

struct ConvertedModel {
  std::filesystem::path glb;  // in the cache: read it, never write it
  ConversionFacts facts;
  bool from_cache = false;
};

// Whether `file`'s extension names a format that is converted.
bool needs_conversion(const std::filesystem::path& file);

struct ModelFormat;

// What is known of a conversion before it runs: the checks that cost no more
// than a read of the file (a format this build converts, a regular, readable
// file) passed, and the cache looked at.
struct ConversionPlan {
  std::filesystem::path source;
  const ModelFormat* format = nullptr;
  std::filesystem::path cache_dir;
  std::string key;
  std::string content_hash;  // of the bytes the key names
  std::optional<ConvertedModel> cached;
};

// Errors name the file as convert_model's do.
Result<ConversionPlan> plan_conversion(const std::filesystem::path& source);

// The cached model of the plan, else a conversion apart stored in the cache.
Result<ConvertedModel> run_conversion(const ConversionPlan& plan, const ConversionStep& step);

// Both: errors name the file: "convert part.step: the file's shapes give no triangles".
Result<ConvertedModel> convert_model(const std::filesystem::path& source, const ConversionStep& step);

// The same, its steps shown on the terminal ("converting part.step: meshing").
Result<ConvertedModel> convert_model_on_terminal(const std::filesystem::path& source);

}  // namespace qv
