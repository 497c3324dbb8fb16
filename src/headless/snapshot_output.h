// Where a picture goes, for `snapshot OUT` and the MCP snapshot tool's
// `out`: the one place that decides what may be written.
//
// The shell's OUT is written as `>` would: "-" is standard output, an
// existing file is truncated and written, a FIFO or a device is written
// through. A client of the MCP server names its `out` for someone else's
// account, so there only a new file or an existing PNG is written, and no
// folder is made. Either way a link is followed to what it names before
// anything is drawn, and the picture's own source is never written over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

inline constexpr std::string_view STANDARD_OUTPUT = "-";

enum class OutputRule {
  AsShell,   // `>`'s rule
  NewOrPng,  // a new file, or a regular file that already holds a PNG
};

// Refuses, before any picture is drawn, an OUT that could never take one: a
// directory, a path whose folder does not exist or cannot be written, a
// file the user may not write, a link to nothing, the file `source` names
// (through links too), and under NewOrPng anything but a new name or a
// PNG. Opens nothing, so a FIFO is not waited on here. The error is the
// system's text ("Is a directory (os error 21)") or says what OUT is.
Status check_snapshot_output(const std::string& out, OutputRule rule = OutputRule::AsShell,
                             const std::optional<std::string>& source = std::nullopt);

// Writes all of `bytes` to OUT under `rule`; under NewOrPng a file that
// appeared or changed kind since the check is refused, not replaced.
Status write_snapshot_output(const std::string& out, std::string_view bytes, OutputRule rule = OutputRule::AsShell);

}  // namespace qv
