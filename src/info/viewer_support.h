// Which glTF extensions the embedded viewer can draw with nothing from
// another host: the engine's glTF loader, plus the Draco and meshopt decoders
// the program carries.
#pragma once

#include <string_view>

namespace qv {

bool viewer_supports_offline(std::string_view extension);

// An extension the engine acts on whenever a file uses it, required or not,
// by fetching code from its public host (the KTX2 transcoder).
bool viewer_fetches_for(std::string_view extension);

}  // namespace qv
