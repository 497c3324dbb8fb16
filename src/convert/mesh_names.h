// Names as glTF must hold them: UTF-8. Older writers store Latin-1 (or a
// Windows code page close to it), which would make the JSON invalid.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Valid UTF-8 as it is; anything else read byte by byte as Latin-1.
std::string utf8_name(std::string_view bytes);

// Names assimp makes up for what the file left unnamed ("<STL_BINARY>",
// "<OFFRoot>", "$AssimpFbx$..."), which no user wrote.
bool made_up_name(std::string_view name);

// The same for a scene's root, which some readers name themselves: FBX's
// "RootNode", 3MF's "3MF".
bool made_up_root_name(std::string_view name);

}  // namespace qv
