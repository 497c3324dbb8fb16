/*
 * Both chunk sizes are settled first, so a model too big for the header's 32-bit length is refused
 * before the output file is opened or truncated. After that the header, the JSON and, when there
 * is any, the binary chunk go out in one pass.
 */
#include "convert/gltf_glb_write.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

#include "platform/os_error.h"

namespace qv {
namespace {

// Lowest byte first on any host: 2 is written as 02 00 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

// 5 becomes 8; 8 and 0 stay as they are.
std::size_t padded(std::size_t n) { return (n + 3) / 4 * 4; }

}  // namespace

Status write_glb(const std::filesystem::path& path, std::string_view json, std::string_view bin) {
  const std::size_t json_size = padded(json.size());
  const std::size_t bin_size = padded(bin.size());
  const std::size_t total = 12 + 8 + json_size + (bin.empty() ? 0 : 8 + bin_size);
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    return Error{"write " + path.string() + ": the model would be larger than a .glb can hold (4 GB)"};
  }
  std::string head;
  head += "glTF";
  put_u32(head, 2);
  put_u32(head, std::uint32_t(total));
  put_u32(head, std::uint32_t(json_size));
  head += "JSON";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Error{"write " + path.string() + ": " + os_error_text(errno)};
  out << head << json << std::string(json_size - json.size(), ' ');
  if (!bin.empty()) {
    std::string bin_head;
    put_u32(bin_head, std::uint32_t(bin_size));
    bin_head += "BIN";
    bin_head += '\0';
    out << bin_head << bin << std::string(bin_size - bin.size(), '\0');
  }
  // Closing flushes what is still buffered, so a late write failure reaches the check below.
  out.close();
  if (!out) return Error{"write " + path.string() + ": the disk refused the data"};
  return Done{};
}

}  // namespace qv
