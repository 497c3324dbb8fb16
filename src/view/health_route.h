// GET /api/health: which process serves which file, and whether a page
// shows it; what `list`, `stop` and `--file` learn of a running preview.
#pragma once

#include <string>

#include "view/context.h"

namespace qv {

// {"file","kind","pageOpen","pid","source","title","version"}; "file" is
// the served file's absolute path, so a client in another directory can
// tell it apart.
std::string health_json(const PreviewContext& context, bool page_open, long pid);

}  // namespace qv
