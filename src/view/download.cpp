/*
 * Fetches a model into a newly created local file and returns its path. The URL's last segment
 * gives the name: url_file_name cuts it out, download_stem makes it fit for a file system, and
 * create_download_file opens either a lone .glb or, for a format that needs converting, a file in
 * a new folder. download_model registers the removal before the transfer starts, writes each piece
 * to the open descriptor, and runs the removal itself only on failure; after a success it stays
 * registered for the end of the process.
 */
#include "view/download.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "convert/formats.h"
#include "platform/cleanup.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/os_error.h"
#include "platform/text.h"
#include "platform/progress_line.h"

namespace qv {
namespace {

constexpr std::size_t MAX_STEM_BYTES = 64;

bool plain_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

struct OpenedFile {
  int fd = -1;
  std::string path;
  std::string folder;  // the download's own folder, for a file that is converted
};

// mkostemps: each download gets a file of its own (0600), so two previews
// of URLs that end in the same name never serve each other's model, and
// nobody else on the machine reads a model fetched with a private token.
Result<OpenedFile> create_download_file(const std::string& url, const std::string& dir) {
  if (const ModelFormat* format = find_format(url_file_name(url))) {
    // A converter reads by the extension, and some read files beside the
    // model (a .gltf's images, an OBJ's materials): in a folder of its own the
    // model finds nothing beside it but itself.
    std::string folder = dir + "/qorin-vistel-" + download_stem(url) + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return Error{"write " + folder + ": " + os_error_text(errno)};
    const std::string path = folder + "/" + download_stem(url) + "." + std::string(format->extension);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // rmdir may set errno itself, so the reason open failed is saved first.
      const int errnum = errno;
      ::rmdir(folder.c_str());
      return Error{"write " + path + ": " + os_error_text(errnum)};
    }
    return OpenedFile{fd, path, folder};
  }
  const std::string pattern = dir + "/qorin-vistel-" + download_stem(url) + "-XXXXXX.glb";
  std::string path = pattern;
  // The 4 is the length of ".glb", which must stay behind the X's that are replaced; `pattern`
  // stays unchanged for the error text.
  const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
  if (fd < 0) return Error{"write " + pattern + ": " + os_error_text(errno)};
  return OpenedFile{fd, path};
}

}  // namespace

std::string url_file_name(std::string_view url) {
  const std::size_t end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  const std::size_t scheme = url.find("://");
  const std::size_t path_start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (path_start == std::string_view::npos) return "";
  return std::string(url.substr(url.rfind('/') + 1));
}

std::string download_stem(std::string_view url) {
  std::string stem = url_file_name(url);
  while (stem.ends_with(".glb")) stem.resize(stem.size() - 4);
  // The extra 1 is the dot: "part.step" is 9 bytes, less 4 for "step" and 1, which leaves "part".
  if (const ModelFormat* format = find_format(stem)) stem.resize(stem.size() - format->extension.size() - 1);
  for (char& c : stem) {
    if (!plain_name_byte(c)) c = '_';
  }
  // Every byte is ASCII by now, so the cut cannot split a character.
  if (stem.size() > MAX_STEM_BYTES) stem.resize(MAX_STEM_BYTES);
  return stem.empty() ? "download" : stem;
}

Result<std::string> download_model(const std::string& url, const std::string& dir,
                                   const std::function<bool()>& cancelled) {
  Result<OpenedFile> opened = create_download_file(url, dir);
  if (!opened) return Error{opened.error()};
  const std::string path = opened.value().path;
  const int fd = opened.value().fd;
  // The lambda owns copies because it can run long after this call. The file goes first, as rmdir
  // removes only an empty folder.
  const CleanupId removal = add_cleanup([path, folder = opened.value().folder] {
    ::unlink(path.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
  });

  ProgressLine progress("downloading " + escape_controls(url_file_name(url)));
  int write_errno = 0;
  const HttpReply reply = http_request({.method = "GET",
                                        .url = url,
                                        .stall_limit = download_time_limit(),
                                        .progress = [&progress](std::uint64_t received, std::uint64_t total) {
                                          progress.update(received, total);
                                        },
                                        .cancelled = cancelled,
                                        .sink = [fd, &write_errno](std::string_view piece) {
                                          if (write_all(fd, piece)) return true;
                                          write_errno = errno;
                                          return false;
                                        }});
  // close can report a write that failed late; it counts only when nothing went wrong earlier, so
  // the first cause is the one reported.
  if (::close(fd) != 0 && write_errno == 0 && reply.ok) write_errno = errno;
  std::string failure;
  if (reply.sink_failed || write_errno != 0) {
    failure = "write " + path + ": " + os_error_text(write_errno);
  } else if (!reply.ok) {
    failure = reply.body_failed ? "read body: " + reply.error : "fetch " + url + ": " + reply.error;
  }
  if (failure.empty()) return path;
  run_cleanup(removal);
  return Error{failure};
}

}  // namespace qv
