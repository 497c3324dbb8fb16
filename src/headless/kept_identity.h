// What a kept renderer must share with a call for the call to draw through
// it: the same program (version and build) with the same browser settings.
// A renderer of another identity is ended and a new one started.
#pragma once

#include <string>

namespace qv {

// The version, the executable's file (a rebuild is a new file), the hash of
// the model page (which names the viewer bundle by its content hash), the
// browser program and QORIN_VISTEL_RENDERER.
std::string program_identity(const std::string& browser);

}  // namespace qv
