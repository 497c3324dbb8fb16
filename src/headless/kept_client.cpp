#include "headless/kept_client.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "headless/kept_dir.h"
#include "headless/kept_identity.h"
#include "headless/kept_socket.h"
#include "headless/kept_start.h"
#include "platform/os_error.h"
#include "platform/process_state.h"

namespace qv {
namespace {

using nlohmann::json;

constexpr const char* KEEP_VARIABLE = "QORIN_VISTEL_KEEP_RENDERER";
constexpr int DEFAULT_KEEP_SECONDS = 300;
constexpr int MAX_KEEP_SECONDS = 7 * 24 * 3600;
constexpr std::chrono::seconds START_LIMIT{15};
// Twenty calls at once wait in turn for the one that starts the renderer.
constexpr std::chrono::seconds LOCK_LIMIT{30};
// Pictures of one file take turns in the renderer, each within its own
// limit there; a renderer that has ended or stopped is noticed at once.
constexpr std::chrono::minutes REPLY_LIMIT{10};
constexpr std::chrono::seconds STATUS_LIMIT{2};
constexpr std::size_t REPLY_LINE_LIMIT = 1 << 20;

// Connected and checked: the process at the other end is this user's.
struct Connection {
  int fd = -1;
  pid_t pid = -1;
};

// Reached, or why not: nullopt means no renderer could be had; an error
// is a refusal.
using Reached = Result<std::optional<Connection>>;

Reached checked(int fd, const std::string& socket) {
  Result<Peer> peer = socket_peer(fd);
  if (!peer) {
    ::close(fd);
    return std::optional<Connection>{};
  }
  if (peer.value().uid != ::geteuid()) {
    ::close(fd);
    return Error{"the renderer at " + socket + " runs as uid " + std::to_string(peer.value().uid) + ", not as you (uid " +
                 std::to_string(::geteuid()) + "); refused"};
  }
  return std::optional<Connection>{Connection{fd, peer.value().pid}};
}

// flock with a deadline: a holder is bounded by START_LIMIT.
bool lock_within(int fd, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// What sits at the socket's name and does not answer (a socket left by a
// killed renderer, a plain file) goes, so a new renderer can bind there.
void remove_stale(const std::string& socket) {
  struct stat info{};
  if (::lstat(socket.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(socket.c_str());
}

// Connects to the renderer, starting one when none answers. Only the
// holder of the lock starts one, and only after looking again under it,
// so calls made at once start one renderer between them.
Reached reach_renderer(const KeptPaths& paths) {
  if (Result<int> fd = connect_unix(paths.socket)) return checked(fd.value(), paths.socket);
  const int lock = ::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return std::optional<Connection>{};
  if (!lock_within(lock, LOCK_LIMIT)) {
    ::close(lock);
    return std::optional<Connection>{};
  }
  Result<int> fd = connect_unix(paths.socket);
  if (!fd) {
    remove_stale(paths.socket);
    if (start_kept_renderer(START_LIMIT)) fd = connect_unix(paths.socket);
  }
  ::close(lock);  // the lock goes with it
  if (!fd) return std::optional<Connection>{};
  return checked(fd.value(), paths.socket);
}

// A renderer that has ended or been stopped will not answer.
std::function<bool()> still_there(pid_t pid) {
  return [pid] { return !has_ended(pid) && !is_stopped(pid); };
}

struct Exchange {
  enum class State { Answered, Restart, Lost };
  State state = State::Lost;
  json reply;
  std::string rest;
};

Exchange exchange(const Connection& connection, const json& request, std::chrono::steady_clock::duration limit) {
  Exchange out;
  if (!send_text(connection.fd, request.dump() + "\n")) return out;
  Result<std::string> line = read_line(connection.fd, out.rest, REPLY_LINE_LIMIT, std::chrono::steady_clock::now() + limit,
                                       still_there(connection.pid));
  if (!line) return out;
  out.reply = json::parse(line.value(), nullptr, false);
  if (!out.reply.is_object()) return out;
  out.state = out.reply.value("restart", false) ? Exchange::State::Restart : Exchange::State::Answered;
  return out;
}

Result<std::vector<std::string>> pictures_of(const Connection& connection, Exchange& answered) {
  if (!answered.reply.value("ok", false)) return Error{answered.reply.value("error", std::string("the renderer failed"))};
  std::vector<std::string> pngs;
  for (const json& size : answered.reply.value("sizes", json::array())) {
    if (!size.is_number_unsigned()) return Error{"the renderer's reply is malformed"};
    Result<std::string> png = read_bytes(connection.fd, answered.rest, size.get<std::size_t>(),
                                         std::chrono::steady_clock::now() + REPLY_LIMIT);
    if (!png) return Error{"read the picture from the renderer: " + png.error()};
    pngs.push_back(std::move(png.value()));
  }
  return pngs;
}

std::string absolute_source(const std::string& source) {
  if (source.starts_with("http://") || source.starts_with("https://")) return source;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(source, error);
  return error ? source : absolute.lexically_normal().string();
}

std::optional<Connection> connect_only() {
  const KeptPaths paths = kept_paths();
  if (!check_kept_dir(paths.dir)) return std::nullopt;
  Result<int> fd = connect_unix(paths.socket);
  if (!fd) return std::nullopt;
  Reached reached = checked(fd.value(), paths.socket);
  if (!reached || !reached.value()) return std::nullopt;
  return reached.value();
}

}  // namespace

Result<int> keep_renderer_seconds() {
  const char* value = std::getenv(KEEP_VARIABLE);
  if (value == nullptr || *value == '\0') return DEFAULT_KEEP_SECONDS;
  const std::string_view text = value;
  int seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0 || seconds > MAX_KEEP_SECONDS) {
    return Error{std::string(KEEP_VARIABLE) + " is " + value + "; set it to a whole number of seconds from 0 to " +
                 std::to_string(MAX_KEEP_SECONDS)};
  }
  return seconds;
}

Result<std::optional<DrawnPictures>> draw_with_kept_renderer(const std::string& source, const std::string& browser,
                                                             const PictureState& state,
                                                             const std::vector<SnapshotAsk>& asks, int keep_seconds) {
  using Drawn = std::optional<DrawnPictures>;
  const KeptPaths paths = kept_paths();
  if (paths.socket.size() > max_socket_path()) return Drawn{};
  const PreparedDir prepared = prepare_kept_dir(paths);
  if (prepared.state == PreparedDir::State::Refused) return Error{prepared.why};
  if (prepared.state == PreparedDir::State::Unavailable) return Drawn{};

  json request = {{"command", "draw"},
                  {"identity", program_identity(browser)},
                  {"source", absolute_source(source)},
                  {"keep", keep_seconds},
                  {"state", picture_state_json(state)}};
  json queries = json::array();
  for (const SnapshotAsk& ask : asks) queries.push_back(snapshot_query_text(ask));
  request["asks"] = queries;

  // A renderer of another build, one that is ending, or one that died under
  // the call is followed by a new one, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Reached reached = reach_renderer(paths);
    if (!reached) return Error{reached.error()};
    if (!reached.value()) return Drawn{};
    const Connection connection = *reached.value();
    Exchange answered = exchange(connection, request, REPLY_LIMIT);
    if (answered.state == Exchange::State::Answered) {
      Result<std::vector<std::string>> pngs = pictures_of(connection, answered);
      ::close(connection.fd);
      if (!pngs) return Error{pngs.error()};
      const json& renderer = answered.reply["renderer"];
      return Drawn{DrawnPictures{std::move(pngs.value()),
                                 renderer.is_string() ? std::optional(renderer.get<std::string>()) : std::nullopt}};
    }
    ::close(connection.fd);  // Restart: it has let go of the socket's name; Lost: it is gone
  }
  return Drawn{};
}

std::optional<KeptRendererStatus> kept_renderer_status() {
  std::optional<Connection> connection = connect_only();
  if (!connection) return std::nullopt;
  KeptRendererStatus status;
  status.pid = connection->pid;
  Exchange answered = exchange(*connection, {{"command", "status"}}, STATUS_LIMIT);
  ::close(connection->fd);
  if (answered.state != Exchange::State::Answered || !answered.reply.value("ok", false)) return status;
  status.answered = true;
  for (const json& file : answered.reply.value("files", json::array())) {
    if (file.is_string()) status.files.push_back(file.get<std::string>());
  }
  status.idle_seconds = answered.reply.value("idleSeconds", 0L);
  status.keep_seconds = answered.reply.value("keepSeconds", 0L);
  return status;
}

std::optional<pid_t> ask_kept_renderer_to_stop() {
  std::optional<Connection> connection = connect_only();
  if (!connection) return std::nullopt;
  (void)exchange(*connection, {{"command", "stop"}}, STATUS_LIMIT);
  ::close(connection->fd);
  return connection->pid;
}

}  // namespace qv
