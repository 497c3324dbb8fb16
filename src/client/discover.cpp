#include "client/discover.h"

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/http_client.h"
#include "platform/text.h"
#include "client/verified_preview.h"
#include "protocol.h"

namespace qv {
namespace {

// As the toggle scan's: a port held by something that never answers costs
// no more than this.
constexpr long PROBE_LIMIT_MS = 120;
// A health body is a few hundred bytes; whatever sends more is not a preview.
constexpr std::uint64_t MAX_HEALTH_BYTES = 64 * 1024;

// Follows links and accepts a path whose last parts do not exist. If that fails, the path is only
// made absolute and its dots removed, with links left as they are.
std::string resolved(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
  return failed ? std::filesystem::absolute(path, failed).lexically_normal().string() : canonical.string();
}

}  // namespace

std::optional<RunningPreview> parse_health(std::uint16_t port, const std::string& body) {
  // The false turns parse exceptions off: bad JSON or an empty body gives a discarded value, which
  // is not an object.
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  const auto text = [&reply](const char* key) {
    const auto found = reply.find(key);
    // A missing key and a value of another type both read as "", so neither can throw.
    return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const auto pid = reply.find("pid");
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

PortAnswer ask_port(std::uint16_t port) {
  const HttpReply reply = http_request({.method = "GET",
                                        .url = "http://127.0.0.1:" + std::to_string(port) + "/api/health",
                                        .timeout_ms = PROBE_LIMIT_MS,
                                        .max_body = MAX_HEALTH_BYTES});
  // Nothing usable answered, so both fields stay empty and a scan passes the port over silently.
  if (!reply.ok) return {};
  std::optional<RunningPreview> preview = parse_health(port, reply.body);
  if (!preview) return {};
  if (const Status verified = verify_preview_pid(port, preview->pid); !verified) {
    return {.preview = std::nullopt,
            .skipped = ":" + std::to_string(port) + " answers as a preview of pid " + std::to_string(preview->pid) +
                       ", but " + verified.error()};
  }
  return {.preview = std::move(preview), .skipped = ""};
}

std::optional<RunningPreview> probe_preview(std::uint16_t port) { return ask_port(port).preview; }

PreviewScan scan_ports() {
  std::vector<std::future<PortAnswer>> probes;
  for (int port = FIRST_PREVIEW_PORT; port <= LAST_PREVIEW_PORT; ++port) {
    // Each probe gets its own thread, so 21 silent ports cost about one limit of 120 ms instead of
    // 21 * 120 = 2520 ms.
    probes.push_back(std::async(std::launch::async, ask_port, static_cast<std::uint16_t>(port)));
  }
  PreviewScan scan;
  // Collected in the order started, not the order answered, which keeps the previews sorted by
  // port; port_showing relies on this to return the lowest.
  for (auto& probe : probes) {
    PortAnswer answer = probe.get();
    if (answer.preview) scan.previews.push_back(std::move(*answer.preview));
    if (!answer.skipped.empty()) scan.skipped.push_back(std::move(answer.skipped));
  }
  return scan;
}

std::vector<RunningPreview> scan_previews() { return scan_ports().previews; }

std::string skipped_hint(const std::string& why) { return "skipped " + escape_controls(why) + " (not a preview of yours)"; }

bool shows_file(const RunningPreview& preview, const std::string& file) {
  // A relative path typed in another directory may name another file: only
  // a URL is compared as it was typed.
  const bool url = file.starts_with("http://") || file.starts_with("https://");
  if (url) return file == preview.source;
  return resolved(file) == resolved(preview.file);
}

Result<std::uint16_t> port_showing(const std::string& file, std::vector<std::string>* skipped) {
  PreviewScan scan = scan_ports();
  // Added before the search, so the caller has the reasons even when no preview shows the file.
  if (skipped != nullptr) skipped->insert(skipped->end(), scan.skipped.begin(), scan.skipped.end());
  for (const RunningPreview& preview : scan.previews) {
    if (shows_file(preview, file)) return preview.port;
  }
  return Error{"no running qorin-vistel on ports " + std::string(PREVIEW_PORTS) + " shows " + escape_controls(file)};
}

}  // namespace qv
