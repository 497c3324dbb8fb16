// Live reload of a file the preview shows through a converter: a settled new
// version of the source is converted again (or found in the cache) and the
// preview switches to the new .glb before the pages hear of a new revision.
#pragma once

#include <string>

#include "convert/converter.h"
#include "platform/result.h"
#include "view/context.h"

namespace qv {

struct LiveHub;

// Watches `source` for the life of the process. A version that cannot be
// converted leaves the last good model shown and says why on standard error.
void start_converted_reload(const std::string& source, SharedContext& shared, LiveHub& hub);

// For a caller that notices a new version itself (the kept renderer): when
// `source` is converted, the preview switches to the .glb of its bytes now.
// Done at once for a file served as it is.
Status refresh_if_converted(const std::string& source, SharedContext& shared,
                            const ConversionStep& step = [](std::string_view) {});

}  // namespace qv
