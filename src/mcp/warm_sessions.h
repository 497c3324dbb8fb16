// One headless browser and private preview per file, kept warm between
// calls of the `snapshot` tool: a second picture of the same file costs only
// the drawing. All of them end with the server.
#pragma once

#include <string>

#include "headless/session.h"
#include "platform/result.h"

namespace qv::mcp {

// The session of `source` (a path as given, or a URL), opened on first use;
// one taken as Z-up (`kicad`) is a session of its own.
Result<HeadlessSession*> warm_session(const std::string& source, bool kicad = false);

}  // namespace qv::mcp
