/*
 * Finds running previews by asking local ports for their health and matches them to a file.
 * scan_previews() starts a probe_preview() for each port of the range, and each reply goes through
 * parse_health(), which turns down what is not a preview. port_showing() then compares the results
 * with shows_file() and takes the first match.
 */
#include "previews/discover.h"

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/http_client.h"

namespace qv {
namespace {

// As the toggle scan's: a port held by something that never answers costs
// no more than this.
constexpr long PROBE_LIMIT_MS = 120;

// weakly_canonical follows links and accepts a path whose end does not exist. If it fails, the
// path is only made absolute and tidied as text, without throwing.
std::string resolved(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
  return failed ? std::filesystem::absolute(path, failed).lexically_normal().string() : canonical.string();
}

}  // namespace

std::optional<RunningPreview> parse_health(std::uint16_t port, const std::string& body) {
  // With exceptions off, a body that is not JSON becomes a discarded value, which the object test
  // below turns away.
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  const auto text = [&reply](const char* key) {
    const auto found = reply.find(key);
    return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const auto pid = reply.find("pid");
  // An integer pid and a non-empty file are what mark a preview. Other fields may be absent or of
  // the wrong type and then read as empty or false.
  if (pid == reply.end() || !pid->is_number_integer() || text("file").empty()) return std::nullopt;
  const auto page = reply.find("pageOpen");
  return RunningPreview{
      .port = port,
      .pid = pid->get<long>(),
      .file = text("file"),
      .source = text("source"),
      .title = text("title"),
      .kind = text("kind"),
      .page_open = page != reply.end() && page->is_boolean() && page->get<bool>(),
      .in_mcp_server = text("servedBy") == "mcp",
  };
}

std::optional<RunningPreview> probe_preview(std::uint16_t port) {
  const HttpReply reply = http_request(
      {.method = "GET", .url = "http://127.0.0.1:" + std::to_string(port) + "/api/health", .timeout_ms = PROBE_LIMIT_MS});
  if (!reply.ok) return std::nullopt;
  return parse_health(port, reply.body);
}

std::vector<RunningPreview> scan_previews() {
  std::vector<std::future<std::optional<RunningPreview>>> probes;
  for (int port = FIRST_SCANNED_PORT; port <= LAST_SCANNED_PORT; ++port) {
    // std::launch::async makes the probes overlap: 21 silent ports at 120 ms each would take about
    // 2.5 s in turn.
    probes.push_back(std::async(std::launch::async, probe_preview, static_cast<std::uint16_t>(port)));
  }
  std::vector<RunningPreview> found;
  // Results are taken in the order the probes were started, not finished, which keeps the list
  // sorted by port.
  for (auto& probe : probes) {
    if (std::optional<RunningPreview> preview = probe.get()) found.push_back(std::move(*preview));
  }
  return found;
}

bool shows_file(const RunningPreview& preview, const std::string& file) {
  // A relative path typed in another directory may name another file: only
  // a URL is compared as it was typed.
  const bool url = file.starts_with("http://") || file.starts_with("https://");
  if (url) return file == preview.source;
  return resolved(file) == resolved(preview.file);
}

Result<std::uint16_t> port_showing(const std::string& file) {
  for (const RunningPreview& preview : scan_previews()) {
    if (shows_file(preview, file)) return preview.port;
  }
  return Error{"no running qorin-vistel on ports 8780-8800 shows " + file};
}

}  // namespace qv
