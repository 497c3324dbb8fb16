#include "view/converted_reload.h"

#include <cstdio>
#include <filesystem>

#include "convert/convert_model.h"
#include "view/live_routes.h"
#include "view/watch.h"

namespace qv {

Status refresh_if_converted(const std::string& source, SharedContext& shared, const ConversionStep& step) {
  if (!needs_conversion(source)) return Done{};
  Result<ConvertedModel> model = convert_model(source, step);
  if (!model) return Error{model.error()};
  std::lock_guard guard(shared.lock);
  shared.context.file_path = model.value().glb.string();
  shared.context.conversion_problems = model.value().facts.problems;
  // A first conversion that failed is over once a version converts.
  shared.context.converting = false;
  return Done{};
}

void start_converted_reload(const std::string& source, SharedContext& shared, LiveHub& hub) {
  const std::string name = std::filesystem::path(source).filename().string();
  const auto convert_again = [source, name, &shared, &hub] {
    hub.note_conversion("Converting the new version of " + name + "…");
    const auto step = [&hub, &name](std::string_view now) {
      hub.note_conversion("Converting the new version of " + name + ": " + std::string(now) + "…");
    };
    if (Status fresh = refresh_if_converted(source, shared, step); !fresh) {
      const std::string warning = "(warning) the new version is not shown: " + fresh.error() + "\n";
      std::fwrite(warning.data(), 1, warning.size(), stderr);
      hub.note_conversion("The new version of " + name + " is not shown: " + fresh.error());
      return;
    }
    hub.set_opening(Opening::Ready);
    hub.note_conversion("");
    hub.bump_revision();
  };
  // A source is no .glb whose header states its length: it has settled once
  // nothing has touched it for a moment, as a drawing has.
  const Status watching = watch_file(source, SourceKind::Svg, convert_again);
  if (!watching) {
    const std::string warning = "(warning) live reload is off: " + watching.error() + "\n";
    std::fwrite(warning.data(), 1, warning.size(), stderr);
  }
}

}  // namespace qv
