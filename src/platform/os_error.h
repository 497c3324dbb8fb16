#pragma once

#include <string>

namespace qv {

// The system's text for an error number, shown to users as
// "No such file or directory (os error 2)".
std::string os_error_text(int errnum);

}  // namespace qv
