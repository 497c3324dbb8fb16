// Random names nobody can guess: picture tokens, a preview's name, the tag
// of a picture's file.
#pragma once

#include <string>

namespace qv {

// 32 × `words` bits from the system's random source, as lower-case hex
// (8 characters a word).
std::string random_hex(int words);

}  // namespace qv
