/*
 * Refuses files that a reader would handle badly, before it opens them. The checks run from
 * general to specific: a regular file, not empty, no UTF-16 mark, then the PLY or 3MF test.
 */
#include "convert/mesh_head_check.h"

#include <fstream>
#include <string>
#include <system_error>

namespace qv {

Status check_mesh_head(const std::filesystem::path& source, const MeshFormat& format) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) {
    return Error{"read " + source.string() + ": " + (ec ? ec.message() : "not a regular file")};
  }
  const auto size = std::filesystem::file_size(source, ec);
  if (ec) return Error{"read " + source.string() + ": " + ec.message()};
  if (size == 0) return Error{"read " + source.string() + ": the file is empty"};
  std::ifstream in(source, std::ios::binary);
  // Zeros stand in for what a file shorter than four bytes does not fill, so the comparisons below
  // stay defined.
  char head[4] = {0, 0, 0, 0};
  in.read(head, 4);
  const std::string_view bom(head, 2);
  if (bom == "\xff\xfe" || bom == "\xfe\xff") {
    return Error{"read " + source.string() + ": the file is UTF-16 text, which " + std::string(format.name) +
                 " readers do not take; save it as UTF-8"};
  }
  // assimp's PLY reader never ends on a header it cannot close.
  if (format.name == "PLY") {
    // Only the first 64 KiB are searched, so a header that ends later is refused too.
    std::string header(64 * 1024, '\0');
    // A file shorter than four bytes has left the stream failed, and seekg would not work until
    // that is cleared.
    in.clear();
    in.seekg(0);
    in.read(header.data(), std::streamsize(header.size()));
    header.resize(std::size_t(in.gcount()));
    if (header.find("end_header") == std::string::npos) {
      return Error{"read " + source.string() + ": not a PLY file: its header does not end (no end_header)"};
    }
  }
  // The 3MF reader says only "failed to open" of anything but a ZIP.
  if (format.name == "3MF" && std::string_view(head, 4) != std::string_view("PK\x03\x04", 4)) {
    return Error{"read " + source.string() + ": not a 3MF file (a 3MF is a ZIP archive, and this is none)"};
  }
  return Done{};
}

}  // namespace qv
