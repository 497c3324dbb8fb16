// Conversion in a child process, so a crash, a hang or a leak in a library
// never takes the preview or the MCP server down: the converter program
// (qorin-vistel-convert, which alone links the converting libraries, so no
// other command pays for loading them) runs under a time limit and an
// address-space limit, and reports its steps and its verdict on a pipe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>


#include "convert/converter.h"

namespace qv {

// QORIN_VISTEL_CONVERT_SECONDS, else 300 s.
std::chrono::seconds conversion_time_limit();
// QORIN_VISTEL_CONVERT_MEMORY_MB, else 4096 MB of address space.
std::uint64_t conversion_memory_limit_mb();

// The converter program: beside this one (a build tree), else in
// ../libexec/qorin-vistel/ (as `cmake --install` lays it out).
Result<std::filesystem::path> converter_program();

// Converts `source` to `glb_out` in a child. The error says what went
// wrong in plain words (a crash, a hang, memory, or the converter's reason).
Status convert_apart(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                     ConversionFacts& facts, const ConversionStep& step);

}  // namespace qv
