/*
 * Looks at a local source twice: before use, to refuse with an error what cannot be shown, and
 * after a picture, to warn when the file no longer matches it. Both let URLs through first and
 * open the file afresh, so neither relies on what the other saw.
 */
#include "mcp/source_check.h"

#include <cstdint>
#include <filesystem>

#include "convert/convert_model.h"
#include "convert/formats.h"
#include "info/glb_header.h"
#include "info/local_file.h"
#include "view/source.h"

namespace qv::mcp {

std::string model_files_text() { return ".glb, .svg or " + converted_formats_text(); }

bool is_remote(const std::string& source) { return source.starts_with("http://") || source.starts_with("https://"); }

Status check_source(const std::string& source) {
  if (is_remote(source)) return Done{};
  std::error_code error;
  // A path whose state cannot be queried also counts as not found, since the error code is not
  // looked at.
  if (!std::filesystem::exists(source, error)) return Error{"source not found: " + source + " (not a file, not http(s))"};
  Result<RegularFile> file = open_regular_file(source);
  if (!file) return Error{file.error()};
  // A file that is converted first says what is wrong with it when it is converted.
  if (needs_conversion(source)) return file.value().size() == 0 ? Status{Error{source + " is empty"}} : Status{Done{}};
  if (file.value().size() == 0) return Error{source + " is empty, not a " + model_files_text() + " file"};
  // An SVG only has to be non-empty here; its content is not examined.
  if (kind_of(source) == SourceKind::Svg) return Done{};
  std::string head;
  // The minimum keeps a file of under four bytes from being asked for more than it holds.
  if (Status read = file.value().read_onto(head, std::min<std::uint64_t>(4, file.value().size())); !read) {
    return Error{"read " + source + ": " + read.error()};
  }
  if (!begins_as_glb(head)) return Error{source + " is not a binary glTF (.glb) file: it does not begin with \"glTF\""};
  return Done{};
}

std::optional<std::string> stale_warning(const std::string& source) {
  if (is_remote(source)) return std::nullopt;
  Result<RegularFile> file = open_regular_file(source);
  if (!file) {
    return "warning: " + source + " cannot be read now (" + file.error() +
           "): the picture shows the version read before";
  }
  // A source that is converted is read whole by its converter, never half written into a picture.
  if (kind_of(source) == SourceKind::Svg || needs_conversion(source)) return std::nullopt;
  const std::uint64_t size = file.value().size();
  std::string header;
  // The size is tested first, so the header is read only from a file long enough to hold one.
  // Getting past this also guarantees a stated length for the dereference below.
  if (size < GLB_HEADER_BYTES || !file.value().read_onto(header, GLB_HEADER_BYTES) || !glb_stated_length(header)) {
    return "warning: " + source + " is no complete .glb now (" + std::to_string(size) +
           " bytes): the picture shows the version read before";
  }
  const std::uint32_t declared = *glb_stated_length(header);
  // A header stating 1000 bytes in a file of 600 warns "600 of 1000 bytes"; a file longer than
  // stated passes.
  if (declared > size) {
    return "warning: " + source + " is still being written (" + std::to_string(size) + " of " +
           std::to_string(declared) + " bytes): the picture shows the version read before";
  }
  return std::nullopt;
}

}  // namespace qv::mcp
