// The SHA-256 of a file's bytes, as hex: what the conversion cache is keyed by.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace qv {

Result<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace qv
