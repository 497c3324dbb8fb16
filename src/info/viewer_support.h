// Which glTF extensions the embedded viewer can draw with nothing from
// another host: the engine's glTF loader, plus the Draco, meshopt and KTX2
// decoders the program carries.
#pragma once

#include <string_view>

namespace qv {

bool viewer_supports_offline(std::string_view extension);

}  // namespace qv
