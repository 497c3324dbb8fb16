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

}  // namespace qv
