// Whole-file reads and writes with the system's error text.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

// $TMPDIR when set and not empty, else /tmp: where downloads and scratch
// directories go.
std::string temp_root();

// Writes all of `data`, retrying short writes; false with errno set on failure.
bool write_all(int fd, std::string_view data);

// The error is os_error_text() of what failed.
Result<std::string> read_file(const std::string& path);

// Writes `data` to a fresh private file beside `path` and renames it over
// `path`: a link or another user's file planted at the name is replaced,
// never followed or written through, and a failed write leaves nothing.
Status replace_file(const std::string& path, std::string_view data);

// mkdir -p with mode 0777 less the umask; an existing directory (or a link
// to one) is fine. The error is the system's for the deepest mkdir that
// failed, so a file where a directory should be reads "File exists".
Status make_directories(const std::string& path);

}  // namespace qv
