// From the SOURCE argument to the file the preview serves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "view/context.h"

namespace qv {

struct ResolvedSource {
  std::string file_path;
  std::string title;
  // The file `file_path` was converted from (STEP, VRML...); empty when it
  // is served as it is.
  std::string converted_from = {};
  // What the converter dropped or guessed, one plain line each.
  std::vector<std::string> problems = {};
};

// A local path (anything that exists, links followed) is served as typed,
// or as the .glb converted from it when its extension names a format that
// is converted (convert/formats.h); an http(s) URL is downloaded
// (view/download.h) below temp_root() and titled with its last path
// segment, the query left off. Errors are the message that follows
// "view failed: ".
Result<ResolvedSource> resolve_source(const std::string& source,
                                      const std::optional<std::string>& title);

// A model downloaded from `url` to `path`: served as it is, or as the .glb
// converted from it when the URL names a converted format; errors name the URL.
Result<ResolvedSource> downloaded_source(const std::string& url, const std::string& path, std::string title);

// The last path component, as a path library would name it; nullopt for
// "/", "." or a trailing "..".
std::optional<std::string> last_component(std::string_view path);

SourceKind kind_of(std::string_view file_path);

// The tab label: at most 40 bytes, cut at the front on a character boundary.
std::string title_label(std::string_view title);

}  // namespace qv
