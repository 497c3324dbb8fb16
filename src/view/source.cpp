#include "view/source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "convert/convert_model.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/os_error.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "progress_line.h"

namespace qv {
namespace {

bool exists_following_links(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_remote(std::string_view source) {
  return source.starts_with("http://") || source.starts_with("https://");
}

// mkstemps: each download gets a file of its own, so two previews of URLs
// that end in the same name never serve each other's model.
Result<std::string> write_download(const std::string& url, std::string_view body) {
  std::string path = remote_temp_prefix(url) + "-XXXXXX.glb";
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) return Error{"write " + remote_temp_prefix(url) + "-XXXXXX.glb: " + os_error_text(errno)};
  int errnum = write_all(fd, body) ? 0 : errno;
  if (::close(fd) != 0 && errnum == 0) errnum = errno;
  if (errnum != 0) {
    ::unlink(path.c_str());
    return Error{"write " + path + ": " + os_error_text(errnum)};
  }
  return path;
}

Result<ResolvedSource> download(const std::string& url, const std::optional<std::string>& title) {
  ProgressLine progress("downloading " + remote_name(url));
  const HttpReply reply = http_request({.method = "GET",
                                        .url = url,
                                        .stall_limit = download_time_limit(),
                                        .progress = [&progress](std::uint64_t received, std::uint64_t total) {
                                          progress.update(received, total);
                                        }});
  if (!reply.ok) {
    if (reply.body_failed) return Error{"read body: " + reply.error};
    return Error{"fetch " + url + ": " + reply.error};
  }
  Result<std::string> path = write_download(url, reply.body);
  if (!path) return Error{path.error()};
  return ResolvedSource{path.value(), title.value_or(remote_name(url))};
}

// A STEP, IGES, BREP or VRML file is served as the .glb made of it.
Result<ResolvedSource> converted_source(const std::string& source, const std::string& title) {
  Result<ConvertedModel> converted = convert_model_on_terminal(source);
  if (!converted) return Error{converted.error()};
  return ResolvedSource{converted.value().glb.string(), title, source};
}

}  // namespace

std::optional<std::string> last_component(std::string_view path) {
  const std::vector<std::string> parts = path_components(path);
  if (parts.empty() || parts.back() == "/" || parts.back() == "." || parts.back() == "..") {
    return std::nullopt;
  }
  return parts.back();
}

std::string remote_name(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string remote_temp_prefix(std::string_view url) {
  std::string stem = remote_name(url);
  while (stem.ends_with(".glb")) stem.resize(stem.size() - 4);
  return "/tmp/qorin-vistel-" + stem;
}

SourceKind kind_of(std::string_view file_path) {
  const std::optional<std::string> name = last_component(file_path);
  if (!name) return SourceKind::Glb;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return SourceKind::Glb;
  return ascii_lower(name->substr(dot + 1)) == "svg" ? SourceKind::Svg : SourceKind::Glb;
}

std::string title_label(std::string_view title) {
  if (title.size() <= 40) return std::string(title);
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
