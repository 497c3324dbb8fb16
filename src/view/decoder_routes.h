// The decoders the viewer loads only for a compressed model (Draco, meshopt,
// the KTX2 texture transcoder), served from the program's embedded assets
// below "/viewer/decoders/".
#pragma once

#include <optional>
#include <string_view>

#include "view/routes.h"

namespace qv {

// The decoder at `path` for a GET; nullopt for anything else, which the
// route table then answers as it would without decoders.
std::optional<Response> decoder_route(std::string_view method, std::string_view path);

}  // namespace qv
