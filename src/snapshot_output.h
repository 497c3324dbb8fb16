// Where `snapshot OUT` puts a picture: "-" is standard output; any other
// name is opened and written as a shell's `>` would, so an existing file is
// truncated and written, and a link, a FIFO or a device is written through.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

inline constexpr std::string_view STANDARD_OUTPUT = "-";

// Refuses, before any picture is drawn, an OUT that could never take one: a
// directory, a path whose folder does not exist or cannot be written, a
// file the user may not write. Opens nothing, so a FIFO is not waited on
// here. The error is the system's text ("Is a directory (os error 21)").
Status check_snapshot_output(const std::string& out);

// Writes all of `bytes` to OUT. The error is the system's text.
Status write_snapshot_output(const std::string& out, std::string_view bytes);

}  // namespace qv
