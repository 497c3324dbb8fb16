#include "view/converted_reload.h"

#include <cstdio>

#include "convert/convert_model.h"
#include "view/live_routes.h"
#include "view/watch.h"

namespace qv {

Status refresh_if_converted(const std::string& source, SharedContext& shared) {
  if (!needs_conversion(source)) return Done{};
  Result<ConvertedModel> model = convert_model(source, [](std::string_view) {});
  if (!model) return Error{model.error()};
  std::lock_guard guard(shared.lock);
  shared.context.file_path = model.value().glb.string();
  return Done{};
}

void start_converted_reload(const std::string& source, SharedContext& shared, LiveHub& hub) {
  const auto convert_again = [source, &shared, &hub] {
    if (Status fresh = refresh_if_converted(source, shared); !fresh) {
      const std::string warning = "(warning) the new version is not shown: " + fresh.error() + "\n";
      std::fwrite(warning.data(), 1, warning.size(), stderr);
      return;
    }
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
