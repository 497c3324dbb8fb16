/*
 * Makes names valid UTF-8 and recognises those that assimp invented.
 */
#include "convert/mesh_names.h"

#include "platform/utf8.h"

namespace qv {

std::string utf8_name(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Latin-1 codes equal the Unicode ones, so two bytes are enough: 0xE9 (é) becomes 0xC3 0xA9.
      out += char(0xc0 | (b >> 6));
      out += char(0x80 | (b & 0x3f));
    }
  }
  return out;
}

bool made_up_name(std::string_view name) {
  // The size test also keeps front() and back() off an empty name.
  if (name.size() >= 2 && name.front() == '<' && name.back() == '>') return true;
  return name.find("$AssimpFbx$") != std::string_view::npos;
}

bool made_up_root_name(std::string_view name) {
  return name.empty() || made_up_name(name) || name == "RootNode" || name == "3MF";
}

}  // namespace qv
