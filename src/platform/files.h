// Whole-file reads and writes with the system's error text.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

// Writes all of `data`, retrying short writes; false with errno set on failure.
bool write_all(int fd, std::string_view data);

// The error is os_error_text() of what failed.
Result<std::string> read_file(const std::string& path);

// Writes `data` to a fresh private file beside `path` and renames it over
// `path`: a link or another user's file planted at the name is replaced,
// never followed or written through, and a failed write leaves nothing.
Status replace_file(const std::string& path, std::string_view data);

}  // namespace qv
