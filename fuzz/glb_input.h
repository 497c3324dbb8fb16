// A fuzzer's text as the JSON chunk of a binary glTF, with a binary chunk
// of the target's own: the fuzzer spends its time on the JSON, not on
// finding the container's layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::fuzz {

inline void put32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

inline std::string glb_around(std::string_view json_text, const std::string& bin) {
  std::string text(json_text);
  text.append((4 - text.size() % 4) % 4, ' ');
  std::string out = "glTF";
  put32(out, 2);
  put32(out, std::uint32_t(12 + 8 + text.size() + 8 + bin.size()));
  put32(out, std::uint32_t(text.size()));
  out += "JSON" + text;
  put32(out, std::uint32_t(bin.size()));
  out += std::string("BIN\0", 4) + bin;
  return out;
}

}  // namespace qv::fuzz
