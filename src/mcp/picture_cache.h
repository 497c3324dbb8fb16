// The folder of the `snapshot` tool's full pictures when no `out` is given.
// Each call's pictures have names of their own, so old ones are removed
// here: a day after they were written, looked for at most once an hour.
#pragma once

#include <string>

namespace qv::mcp {

void prune_cached_pictures(const std::string& dir);

}  // namespace qv::mcp
