// The packaged glTF loader predates two compression extensions and refuses
// files that use them: a Draco primitive's indices accessor has no buffer
// view, and a meshopt fallback buffer has a length but no data. This
// rewrites just those members so the loader reads everything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The file with its JSON chunk adjusted, or nullopt when it needs nothing
// (or is too broken to adjust: the loader then says why).
std::optional<std::string> loader_compatible_glb(std::string_view glb);

}  // namespace qv
