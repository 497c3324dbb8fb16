// Finding the previews running on this machine: each answers GET
// /api/health on its port. Previews started without --port take the first
// free port of 8780 to 8800, so the scan looks there; one started on
// another port is reached by naming that port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace qv {

inline constexpr std::uint16_t FIRST_SCANNED_PORT = 8780;
inline constexpr std::uint16_t LAST_SCANNED_PORT = 8800;

struct RunningPreview {
  std::uint16_t port = 0;
  long pid = 0;
  std::string file;    // absolute path of the served file
  std::string source;  // as the user typed it (a path or a URL)
  std::string title;
  std::string kind;  // "glb" or "svg"
  bool page_open = false;
  bool in_mcp_server = false;  // ends with that server's process, not alone
};

// The preview on `port`, or nullopt when what answers there (if anything)
// is not one.
std::optional<RunningPreview> probe_preview(std::uint16_t port);

// Every preview on 8780 to 8800, by port; the ports are asked side by side.
std::vector<RunningPreview> scan_previews();

// Whether `preview` shows `file`: the same file on disk (links and
// relative paths resolved here), or the same URL as it was given.
bool shows_file(const RunningPreview& preview, const std::string& file);

// The lowest port of 8780 to 8800 whose preview shows `file`; the error
// says none does.
Result<std::uint16_t> port_showing(const std::string& file);
inline constexpr const char* FILE_NOT_SHOWN_HINT =
    "`qorin-vistel list` shows what runs; pass --port <PORT> for a preview on another port";

// A preview from its /api/health body; nullopt when it is not one.
std::optional<RunningPreview> parse_health(std::uint16_t port, const std::string& body);

}  // namespace qv
