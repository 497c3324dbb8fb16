/*
 * Resolves what the user typed into a path to serve, its title and, after a conversion, the file
 * it came from. The disk is asked first, so an existing local name wins over a URL reading;
 * otherwise an http(s) source is fetched and goes through downloaded_source. On both ways
 * needs_conversion decides whether the path is passed on as it is or replaced by a converted .glb.
 * Failures come back as Error text, and kind_of and title_label derive the page's kind and label
 * from the finished strings.
 */
#include "view/source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "convert/convert_model.h"
#include "convert/formats.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "view/download.h"

namespace qv {
namespace {

// stat follows symbolic links, so a dangling link counts as missing. Directories and devices pass
// here; resolve_preview_file refuses them later.
bool exists_following_links(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_remote(std::string_view source) {
  return source.starts_with("http://") || source.starts_with("https://");
}

Result<ResolvedSource> download(const std::string& url, const std::optional<std::string>& title) {
  Result<std::string> path = download_model(url, temp_root());
  if (!path) return Error{path.error()};
  return downloaded_source(url, path.value(), title.value_or(url_file_name(url)));
}

// A STEP, IGES, BREP or VRML file is served as the .glb made of it.
Result<ResolvedSource> converted_source(const std::string& source, const std::string& title) {
  Result<ConvertedModel> converted = convert_model_on_terminal(source);
  if (!converted) return Error{converted.error()};
  return ResolvedSource{converted.value().glb.string(), title, source, converted.value().facts.problems};
}

}  // namespace

Result<ResolvedSource> downloaded_source(const std::string& url, const std::string& path, std::string title) {
  if (!needs_conversion(path)) return ResolvedSource{path, std::move(title)};
  Result<ConvertedModel> converted = convert_model_on_terminal(path);
  if (!converted) {
    // The converter names the local path, which means nothing to someone who gave a URL. "convert
    // /tmp/a.step: bad data" becomes "convert URL: bad data"; a message with another beginning
    // passes through unchanged.
    std::string error = converted.error();
    const std::string named = "convert " + path + ": ";
    if (error.starts_with(named)) error = "convert " + url + ": " + error.substr(named.size());
    return Error{error};
  }
  std::vector<std::string> problems = converted.value().facts.problems;
  // Nothing beside a download is the model's: its side files were never fetched.
  const ModelFormat* format = find_format(path);
  // The hint is added to problems already reported, so a download that converted without any stays
  // free of it.
  if (!problems.empty() && format != nullptr && format->side_files) {
    problems.push_back("a " + std::string(format->name) + " file fetched by URL brings none of the files beside it "
                       "(only what its data: URIs hold): download its folder and preview the file there");
  }
  // converted_from is the downloaded file, not the URL, because reconversion needs a path on disk.
  return ResolvedSource{converted.value().glb.string(), std::move(title), path, std::move(problems)};
}

std::optional<std::string> last_component(std::string_view path) {
  const std::vector<std::string> parts = path_components(path);
  if (parts.empty() || parts.back() == "/" || parts.back() == "." || parts.back() == "..") {
    return std::nullopt;
  }
  return parts.back();
}

SourceKind kind_of(std::string_view file_path) {
  const std::optional<std::string> name = last_component(file_path);
  if (!name) return SourceKind::Glb;
  const std::size_t dot = name->rfind('.');
  // A leading dot marks a hidden file, not an extension: ".svg" is Glb, while "a.svg" is Svg.
  if (dot == std::string::npos || dot == 0) return SourceKind::Glb;
  return ascii_lower(name->substr(dot + 1)) == "svg" ? SourceKind::Svg : SourceKind::Glb;
}

std::string title_label(std::string_view title) {
  if (title.size() <= 40) return std::string(title);
  // The ellipsis takes 3 bytes, leaving 37 of the 40 for the tail. A 41-byte title starts at byte
  // 4.
  std::size_t start = title.size() - 37;
  // Never start inside a multi-byte character: skip its continuation bytes.
  while (start < title.size() && (static_cast<unsigned char>(title[start]) & 0xC0) == 0x80) ++start;
  return "\xE2\x80\xA6" + std::string(title.substr(start));
}

Result<ResolvedSource> resolve_source(const std::string& source,
                                      const std::optional<std::string>& title) {
  if (exists_following_links(source)) {
    const std::optional<std::string> name = last_component(source);
    if (needs_conversion(source)) return converted_source(source, title.value_or(name ? utf8_lossy(*name) : source));
    return ResolvedSource{source, title.value_or(name ? utf8_lossy(*name) : source)};
  }
  if (is_remote(source)) return download(source, title);
  return Error{"source not found: " + source + " (not a file, not http(s))"};
}

}  // namespace qv
