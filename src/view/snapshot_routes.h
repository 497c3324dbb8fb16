// The routes of `qorin-vistel snapshot`: queue a picture, a page's answer,
// the command collecting it, and its withdrawal by a command that ends
// without it.
#pragma once

#include <optional>
#include <string_view>

#include "view/live_routes.h"
#include "view/routes.h"

namespace qv {

// The response of a snapshot route, or nullopt when the request is for another route.
std::optional<Response> snapshot_route(const Request& request, std::string_view path, std::string_view query,
                                       LiveHub& hub);

// The body a snapshot route reads: a picture's answer, up to
// MAX_SNAPSHOT_BYTES, from the page it was handed to; nothing otherwise.
std::size_t snapshot_answer_allowance(const Request& head, std::string_view path, std::string_view query,
                                      LiveHub& hub);

}  // namespace qv
