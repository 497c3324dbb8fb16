/*
 * Builds the JSON description of the running preview from the context it is given.
 */
#include "view/health_route.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/utf8.h"
#include "protocol.h"

namespace qv {

std::string health_json(const PreviewContext& context, bool page_open, long pid) {
  std::error_code ignored;
  // A converted model is reported under the source it was made from.
  const std::string& shown = context.converted_from.empty() ? context.file_path : context.converted_from;
  const std::filesystem::path absolute = std::filesystem::absolute(shown, ignored);
  // dump() throws on invalid UTF-8, so paths and titles go through utf8_lossy first.
  nlohmann::json body = {
      {"file", utf8_lossy(absolute.lexically_normal().string())},
      {"kind", context.kind == SourceKind::Svg ? "svg" : "glb"},
      {"pageOpen", page_open},
      {"pid", pid},
      {"servedBy", context.in_mcp_server ? "mcp" : "view"},
      {"source", utf8_lossy(context.source)},
      {"title", utf8_lossy(context.title)},
      {"version", VERSION},
  };
  return body.dump();
}

}  // namespace qv
