// Conversion in a child of the program, so a crash, a hang or a leak in a
// library never takes the preview or the MCP server down: the program runs
// itself with a hidden subcommand under a time limit and an address-space
// limit, and reads its steps and its verdict from a pipe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "convert/converter.h"

namespace qv {

// The hidden subcommand (not in the command tree: neither help nor
// completions show it): `__convert SOURCE GLB_OUT`.
inline constexpr std::string_view CONVERT_COMMAND = "__convert";

// QORIN_VISTEL_CONVERT_SECONDS, else 300 s.
std::chrono::seconds conversion_time_limit();
// QORIN_VISTEL_CONVERT_MEMORY_MB, else 4096 MB of address space.
std::uint64_t conversion_memory_limit_mb();

// The parent's side: converts `source` to `glb_out` in a child. The error
// says what went wrong in plain words (a crash, a hang, memory, or the
// converter's own reason).
Status convert_apart(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                     ConversionFacts& facts, const ConversionStep& step);

// The child's side; the process's exit status.
int run_conversion_child(const char* source, const char* glb_out);

}  // namespace qv
