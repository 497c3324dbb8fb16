/*
 * Decides from /proc who is behind a listening port. The kernel's TCP tables give the inode and
 * uid of each socket listening there; verify_preview_pid then looks for one of those inodes among
 * the descriptors of the named process, while verify_port_owner stops at the uids. Both read /proc
 * afresh on each call, so an answer holds only for the moment it was made.
 */
#include "client/verified_preview.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <sstream>

#include "platform/files.h"

namespace qv {
namespace {

// The state column is hexadecimal; 0A is TCP_LISTEN.
constexpr std::string_view LISTEN_STATE = "0A";

// Compares only what follows the last colon, as hexadecimal: "0100007F:224C" gives 0x224C, which
// is 8780. The digits must run to the end of the text, so an empty or partly numeric port matches
// nothing.
bool hex_port_is(std::string_view address, std::uint16_t port) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  unsigned value = 0;
  const std::string_view hex = address.substr(colon + 1);
  const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  return ec == std::errc() && end == hex.data() + hex.size() && value == port;
}

template <class Number>
bool read_number(const std::string& text, Number& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Whether one of the process's descriptors is the socket `inode`. Another
// user's process cannot be looked into: that already fails the check.
bool holds_socket(long pid, const std::vector<ListeningSocket>& sockets) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(dir.c_str());
  if (fds == nullptr) return false;
  bool found = false;
  char target[64];
  for (const dirent* entry; !found && (entry = ::readdir(fds)) != nullptr;) {
    const std::string link = dir + "/" + entry->d_name;
    // readlink adds no terminating zero, so the length it returns bounds the text. A longer target
    // is cut at 63 bytes, which does no harm: "socket:[", 20 digits and "]" come to 29.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    // "." and ".." are no links and end here, as does a descriptor closed since the folder was
    // read.
    if (n <= 0) continue;
    const std::string_view text(target, static_cast<std::size_t>(n));
    for (const ListeningSocket& socket : sockets) {
      if (text == "socket:[" + std::to_string(socket.inode) + "]") found = true;
    }
  }
  ::closedir(fds);
  return found;
}

// One foreign socket is enough, even beside sockets of this user. An empty list gives "", which is
// why verify_port_owner passes a port where nothing listens.
std::string foreign_owner(const std::vector<ListeningSocket>& sockets) {
  for (const ListeningSocket& socket : sockets) {
    if (socket.uid != ::getuid()) return "its socket belongs to uid " + std::to_string(socket.uid);
  }
  return "";
}

}  // namespace

std::vector<ListeningSocket> listening_sockets(std::string_view proc_net_tcp, std::uint16_t port) {
  std::vector<ListeningSocket> found;
  std::istringstream lines{std::string(proc_net_tcp)};
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
    std::istringstream fields(line);
    std::string sl, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // A line with fewer than ten fields is skipped; whatever follows the inode is ignored.
    if (!(fields >> sl >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
    ListeningSocket socket;
    if (state != LISTEN_STATE || !hex_port_is(local, port)) continue;
    if (!read_number(uid, socket.uid) || !read_number(inode, socket.inode)) continue;
    found.push_back(socket);
  }
  return found;
}

std::vector<ListeningSocket> listening_sockets(std::uint16_t port) {
  std::vector<ListeningSocket> all;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const Result<std::string> text = read_file(table);
    // A table that cannot be read is passed over, so a machine without tcp6 is still judged by its
    // IPv4 sockets.
    if (!text) continue;
    for (const ListeningSocket& socket : listening_sockets(text.value(), port)) all.push_back(socket);
  }
  return all;
}

Status verify_preview_pid(std::uint16_t port, long pid) {
  const std::string who = "pid " + std::to_string(pid);
  if (pid <= 0) return Error{who + " is no process"};
  const std::vector<ListeningSocket> sockets = listening_sockets(port);
  if (sockets.empty()) return Error{"nothing listens there any more"};
  if (const std::string foreign = foreign_owner(sockets); !foreign.empty()) return Error{foreign};
  // The owner of /proc/PID tells whose process it is, and the folder is gone once the process has
  // ended and been reaped.
  struct stat info {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0) return Error{who + " is not running"};
  if (info.st_uid != ::getuid()) return Error{who + " runs as another user"};
  if (!holds_socket(pid, sockets)) return Error{who + " does not hold the port"};
  return Done{};
}

Status verify_port_owner(std::uint16_t port) {
  if (const std::string foreign = foreign_owner(listening_sockets(port)); !foreign.empty()) return Error{foreign};
  return Done{};
}

}  // namespace qv
