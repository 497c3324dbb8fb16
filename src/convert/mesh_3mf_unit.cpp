/*
 * Finds the unit in a 3MF without unpacking the whole archive, and turns unit names into metres.
 * three_mf_unit opens the file once and passes the stream along: find_model walks the ZIP's
 * central directory to the model part, model_head unpacks at most its first 64 KiB, and a regular
 * expression picks the attribute out of that text. A failure at one of these steps ends in an
 * empty string, which three_mf_metres counts as millimetres.
 */
#include "convert/mesh_3mf_unit.h"

#include <cstdint>
#include <fstream>
#include <regex>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace qv {
namespace {

constexpr std::size_t HEAD_BYTES = 64 * 1024;  // the model element comes first, after the XML declaration

std::uint32_t u16(std::string_view b, std::size_t at) {
  return std::uint8_t(b[at]) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t u32(std::string_view b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

std::string read_at(std::ifstream& in, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  // A short read leaves the stream failed, and a failed stream would not seek; the result is then
  // shorter than `size`, which callers must check.
  in.clear();
  in.seekg(std::streamoff(offset));
  in.read(bytes.data(), std::streamsize(size));
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

struct Entry {
  std::uint32_t method = 0, compressed = 0, local_header = 0;
};

// The model part by the central directory: "3D/3dmodel.model" as the
// format names it, else the first part ending in ".model".
bool find_model(std::ifstream& in, std::uint64_t file_size, Entry& found) {
  // The end record is 22 bytes plus a comment whose length is a 16-bit number, so it lies within
  // this tail.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, 65536 + 22);
  const std::string tail = read_at(in, file_size - tail_size, std::size_t(tail_size));
  const std::size_t end = tail.rfind("PK\x05\x06");
  if (end == std::string::npos || end + 22 > tail.size()) return false;
  const std::uint32_t directory_size = u32(tail, end + 12), directory_offset = u32(tail, end + 16);
  if (std::uint64_t(directory_offset) + directory_size > file_size) return false;
  const std::string directory = read_at(in, directory_offset, directory_size);
  bool any = false;
  for (std::size_t at = 0; at + 46 <= directory.size() && directory.compare(at, 4, "PK\x01\x02") == 0;) {
    const std::size_t name_size = u16(directory, at + 28);
    const std::size_t next = at + 46 + name_size + u16(directory, at + 30) + u16(directory, at + 32);
    if (at + 46 + name_size > directory.size()) break;
    const std::string_view name = std::string_view(directory).substr(at + 46, name_size);
    // The first ".model" part is taken provisionally; after that only the exact name
    // "3D/3dmodel.model" can replace it, wherever it stands in the directory.
    if (name.size() > 6 && name.substr(name.size() - 6) == ".model" && (!any || name == "3D/3dmodel.model")) {
      found = {u16(directory, at + 10), u32(directory, at + 20), u32(directory, at + 42)};
      any = true;
    }
    at = next;
  }
  return any;
}

std::string model_head(std::ifstream& in, const Entry& entry) {
  const std::string local = read_at(in, entry.local_header, 30);
  if (local.size() < 30 || local.compare(0, 4, "PK\x03\x04") != 0) return "";
  // The name and extra lengths are read again from the local header, because its extra field may
  // differ in length from the one in the central directory.
  const std::uint64_t data = std::uint64_t(entry.local_header) + 30 + u16(local, 26) + u16(local, 28);
  const std::string packed = read_at(in, data, std::min<std::size_t>(entry.compressed, HEAD_BYTES));
  if (entry.method == 0) return packed;
  if (entry.method != 8) return "";
  std::string out(HEAD_BYTES, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "";  // raw deflate, as ZIP stores it
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  inflate(&z, Z_SYNC_FLUSH);  // a head is enough: an unfinished stream is no fault here
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

}  // namespace

std::string three_mf_unit(const std::filesystem::path& source) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(source, ec);
  if (ec) return "";
  std::ifstream in(source, std::ios::binary);
  Entry entry;
  if (!in || !find_model(in, size, entry)) return "";
  const std::string head = model_head(in, entry);
  // [^>]* keeps the search inside the opening tag, so a unit attribute on a later element does not
  // match.
  static const std::regex pattern("<model\\b[^>]*\\bunit\\s*=\\s*[\"']([a-z]+)[\"']");
  std::smatch match;
  return std::regex_search(head, match, pattern) ? match[1].str() : "";
}

double three_mf_metres(const std::string& unit) {
  if (unit == "micron") return 1e-6;
  if (unit == "centimeter") return 0.01;
  if (unit == "inch") return 0.0254;
  if (unit == "foot") return 0.3048;
  if (unit == "meter") return 1;
  return 0.001;
}

}  // namespace qv
