// What the tools check of a local file before a browser is started on it,
// and after a picture of it: a browser takes seconds to start and then only
// says the model failed to load, where a look at the file says why at once.
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"

namespace qv::mcp {

bool is_remote(const std::string& source);

// The files the tools take, for their descriptions: ".glb, .svg or STEP (.step, .stp), ...".
std::string model_files_text();

// A local source that is no regular file, is empty, or is named as a .glb
// but does not begin as a binary glTF does, is refused with the reason; a
// file of a converted format (a .step) is left to its converter, and URLs
// pass (their bytes are read when the preview opens).
Status check_source(const std::string& source);

// Why a picture just drawn of `source` may not show the file as it is now:
// the file is gone, or it is still being written (a .glb shorter than its
// header says), so the page kept the version it read before. nullopt when
// neither, and for URLs.
std::optional<std::string> stale_warning(const std::string& source);

}  // namespace qv::mcp
