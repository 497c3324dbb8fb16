// A glTF `uri` as the format defines it: an RFC 3986 reference, either a
// data: URI carrying its bytes or a relative, percent-encoded path.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

struct DataUri {
  std::string mime;   // "image/png", "application/octet-stream"...; may be empty
  std::string bytes;  // decoded
};

bool is_data_uri(std::string_view uri);

// A data: URI's bytes, base64 or percent-encoded.
Result<DataUri> decode_data_uri(std::string_view uri);

// The path a relative reference names, percent-decoded ("%2e%2e" becomes
// ".."); any scheme (file:, http:...) is refused, and so is a query.
Result<std::string> uri_path(std::string_view uri);

}  // namespace qv
