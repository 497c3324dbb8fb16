#include "platform/os_error.h"

#include <cstring>

namespace qv {

std::string os_error_text(int errnum) {
  // strerrordesc_np reads a constant table: no locale, no shared buffer,
  // so it is safe from any thread.
  const char* desc = strerrordesc_np(errnum);
  std::string text = desc ? desc : "Unknown error " + std::to_string(errnum);
  return text + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace qv
