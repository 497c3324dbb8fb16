/*
 * Decides whether a picture may go to a path, and later writes it there. check_snapshot_output
 * judges the name before anything is drawn; write_snapshot_output opens it afterwards and, under
 * NewOrPng, tests the open descriptor again, because the name may have come to mean another file
 * meanwhile. Only the check compares the path with the source, so it has to run first.
 */
#include "headless/snapshot_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files.h"
#include "platform/os_error.h"

namespace qv {
namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";
constexpr const char* NOT_A_PNG = "it exists and is not a PNG; pictures replace only PNG files";

Error os_error(int errnum) { return Error{os_error_text(errnum)}; }

// "b.png" gives ".", "/b.png" gives "/" and "shots/b.png" gives "shots".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name that does not exist yet: its folder must, and take a new file.
int new_file_errno(const std::string& out) {
  struct stat folder {};
  if (::stat(folder_of(out).c_str(), &folder) != 0) return errno;
  if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
  // Adding an entry to a folder takes both write and search permission.
  return ::access(folder_of(out).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool starts_as_png(int fd) {
  char head[PNG_SIGNATURE.size()];
  // pread leaves the file offset at 0, where the later write has to begin. A file shorter than the
  // eight signature bytes fails the length test.
  return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
         std::string_view(head, sizeof head) == PNG_SIGNATURE;
}

bool holds_png(const std::string& path) {
  // O_NONBLOCK keeps this from waiting if the name has become a FIFO since the caller's stat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool png = starts_as_png(fd);
  ::close(fd);
  return png;
}

// A link whose target is missing would be created by the write; it names
// a file the user did not see, so it is refused while nothing is drawn.
Status check_link(const std::string& out) {
  struct stat link {};
  if (::lstat(out.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return Done{};
  struct stat target {};
  if (::stat(out.c_str(), &target) == 0) return Done{};
  // Kept now, because readlink may overwrite errno.
  const int errnum = errno;
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(out.c_str(), buffer, sizeof buffer);
  // readlink adds no terminating zero, so the length bounds the text.
  const std::string names = length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "?";
  return Error{"it is a link to " + names + ", which cannot be reached (" + os_error_text(errnum) + ")"};
}

Status check_source(const struct stat& out, const std::optional<std::string>& source) {
  if (!source) return Done{};
  struct stat from {};
  if (::stat(source->c_str(), &from) != 0) return Done{};
  // Device and inode together identify a file, so hard links to the source match as well as
  // symbolic ones.
  if (from.st_dev == out.st_dev && from.st_ino == out.st_ino) return Error{"it is the file being pictured, " + *source};
  return Done{};
}

}  // namespace

Status check_snapshot_output(const std::string& out, OutputRule rule, const std::optional<std::string>& source) {
  if (out == STANDARD_OUTPUT) {
    if (rule == OutputRule::NewOrPng) return Error{"- is no file name here"};
    return Done{};
  }
  // Comes before stat, which gives ENOENT for a link to nothing and would let it pass as a new
  // name.
  if (Status link = check_link(out); !link) return link;
  struct stat info {};
  if (::stat(out.c_str(), &info) != 0) {
    if (errno != ENOENT) return os_error(errno);
    if (const int errnum = new_file_errno(out); errnum != 0) return os_error(errnum);
    return Done{};
  }
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  if (Status same = check_source(info, source); !same) return same;
  if (rule == OutputRule::NewOrPng && (!S_ISREG(info.st_mode) || !holds_png(out))) return Error{NOT_A_PNG};
  if (::access(out.c_str(), W_OK) != 0) return os_error(errno);
  return Done{};
}

Status write_snapshot_output(const std::string& out, std::string_view bytes, OutputRule rule) {
  if (out == STANDARD_OUTPUT && rule == OutputRule::AsShell) {
    if (!write_all(STDOUT_FILENO, bytes)) return os_error(errno);
    return Done{};
  }
  int fd = -1;
  if (rule == OutputRule::AsShell) {
    fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } else {
    // A new file only where none is, else the PNG that is there, checked
    // on the very descriptor that is then written.
    fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL gives EEXIST for a link too, even one to nothing; the second open then follows it.
    if (fd < 0 && errno == EEXIST) {
      fd = ::open(out.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
      struct stat info {};
      if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !starts_as_png(fd))) {
        ::close(fd);
        return Error{NOT_A_PNG};
      }
      // Emptied only once the signature has matched; O_TRUNC in the open would have wiped the file
      // before it could be checked.
      if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
        const int errnum = errno;
        ::close(fd);
        return os_error(errnum);
      }
    }
  }
  if (fd < 0) return os_error(errno);
  int errnum = write_all(fd, bytes) ? 0 : errno;
  // close can report a write error that came late; an earlier error is kept over it.
  if (::close(fd) != 0 && errnum == 0) errnum = errno;
  if (errnum != 0) return os_error(errnum);
  return Done{};
}

}  // namespace qv
