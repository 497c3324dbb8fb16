// The routes of a model's parts: GET /api/parts (the list) and POST
// /api/view (hide, show, isolate, select, section). A drawing's preview has
// neither.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "view/context.h"
#include "view/routes.h"

namespace qv {

// A view change's body is a few names; anything past this is refused.
constexpr std::size_t MAX_VIEW_BODY = 1024 * 1024;

// What POST /api/view does with `body` (a model's preview only): the view
// changed, logged and the waiting pages woken. The reply {"ok","seq","view"},
// or the refusal's text (an unknown name with the names near it).
Result<nlohmann::json> change_view(SharedContext& shared, std::string_view body);

// The response, or nullopt when the request is for another route.
std::optional<Response> parts_route(const Request& request, std::string_view path, SharedContext& shared);

}  // namespace qv
