#include "convert/convert_model.h"

#include <cstdio>
#include <system_error>

#include "convert/cache.h"
#include "convert/child.h"
#include "convert/content_hash.h"
#include "convert/formats.h"
#include "convert/occt_settings.h"
#include "convert/side_files_stamp.h"
#include "platform/progress_line.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The same bytes, the same converter and the same mesh settings give the
// same model; any change of the three is another entry.
std::string cache_key(const fs::path& source, const std::string& content_hash, const ModelFormat& format) {
  std::string key = content_hash + "-" + std::string(format.version) + "-" + std::string(MESH_SETTINGS_TAG);
  // A .gltf or an OBJ is its side files too.
  if (format.side_files) key += "-" + side_files_stamp(source);
  return key;
}

// A model of the plan's bytes, or nullopt when the file was saved again
// while it converted: the converter reads the file after it was hashed, and
// may have read the new bytes, or some of each, which its key does not name.
Result<std::optional<ConvertedModel>> convert_fresh(const ConversionPlan& plan, const ConversionStep& step) {
  const fs::path scratch = scratch_glb(plan.cache_dir);
  ConversionFacts facts;
  const Status converted = convert_apart(plan.source, scratch, facts, step);
  std::error_code ignored;
  if (!converted) {
    fs::remove(scratch, ignored);
    return Error{converted.error()};
  }
  if (!fs::is_regular_file(scratch, ignored) || fs::file_size(scratch, ignored) == 0) {
    fs::remove(scratch, ignored);
    return Error{"the converter wrote no model"};
  }
  Result<std::string> after = file_sha256(plan.source);
  if (!after || after.value() != plan.content_hash) {
    fs::remove(scratch, ignored);
    return std::optional<ConvertedModel>{};
  }
  if (facts.format.empty()) facts.format = plan.format->name;
  Result<CachedModel> stored = store_model(plan.cache_dir, plan.key, scratch, facts, cache_size_cap());
  if (!stored) {
    fs::remove(scratch, ignored);
    return Error{stored.error()};
  }
  return std::optional<ConvertedModel>{ConvertedModel{stored.value().glb, stored.value().facts, false}};
}

}  // namespace

bool needs_conversion(const fs::path& file) { return find_format(file) != nullptr; }

Result<ConversionPlan> plan_conversion(const fs::path& source) {
  const std::string name = "convert " + source.string() + ": ";
  const ModelFormat* format = find_format(source);
  if (format == nullptr) return Error{name + "not a format that is converted"};
  if (!format->built) {
    return Error{name + std::string(format->name) + " files need " + std::string(format->needs)};
  }
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (error) return Error{name + error.message()};
  if (!fs::is_regular_file(status)) return Error{name + "not a regular file"};
  Result<std::string> hash = file_sha256(source);
  if (!hash) return Error{name + hash.error()};
  Result<fs::path> dir = conversion_cache_dir();
  if (!dir) return Error{name + dir.error()};
  ConversionPlan plan{source, format, dir.value(), cache_key(source, hash.value(), *format), hash.value(), std::nullopt};
  if (std::optional<CachedModel> cached = cached_model(plan.cache_dir, plan.key)) {
    plan.cached = ConvertedModel{cached->glb, cached->facts, true};
  }
  return plan;
}

Result<ConvertedModel> run_conversion(const ConversionPlan& plan, const ConversionStep& step) {
  // A file saved again while it converts is converted again, as it now is.
  constexpr int TRIES = 3;
  ConversionPlan now = plan;
  for (int tries = 1;; ++tries) {
    if (now.cached) return *now.cached;
    Result<std::optional<ConvertedModel>> fresh = convert_fresh(now, step);
    if (!fresh) return Error{"convert " + plan.source.string() + ": " + fresh.error()};
    if (fresh.value()) return *fresh.value();
    if (tries == TRIES) return Error{"convert " + plan.source.string() + ": the file kept changing while it was converted"};
    Result<ConversionPlan> again = plan_conversion(plan.source);
    if (!again) return Error{again.error()};
    now = again.value();
  }
}

Result<ConvertedModel> convert_model(const fs::path& source, const ConversionStep& step) {
  Result<ConversionPlan> plan = plan_conversion(source);
  if (!plan) return Error{plan.error()};
  return run_conversion(plan.value(), step);
}

Result<ConvertedModel> convert_model_on_terminal(const fs::path& source) {
  ProgressLine progress("converting " + source.filename().string());
  bool shown = false;
  Result<ConvertedModel> model = convert_model(source, [&](std::string_view step) {
    progress.show(std::string(step));
    shown = true;
  });
  if (shown) progress.show(model ? "done" : "failed");
  return model;
}

}  // namespace qv
