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
#include "view/server.h"

namespace qv {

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

// What answers on a port: a preview of this user's (its pid holds the port:
// client/verified_preview.h), or, in `skipped`, why something that
// answered like one does not count (":8785 names pid 42, which does not
// hold the port"). Neither when nothing answers as a preview would.
struct PortAnswer {
  std::optional<RunningPreview> preview;
  std::string skipped;
};
PortAnswer ask_port(std::uint16_t port);

// The preview on `port`, or nullopt when what answers there (if anything)
// is not one of this user's.
std::optional<RunningPreview> probe_preview(std::uint16_t port);

// Every preview on 8780 to 8800, by port, and why others were passed over;
// the ports are asked side by side.
struct PreviewScan {
  std::vector<RunningPreview> previews;
  std::vector<std::string> skipped;
};
PreviewScan scan_ports();
std::vector<RunningPreview> scan_previews();

// "skipped :8785: ... (not a preview of yours)": the hint line a command
// prints for each port a scan passed over.
std::string skipped_hint(const std::string& why);

// Whether `preview` shows `file`: the same file on disk (links and
// relative paths resolved here), or the same URL as it was given.
bool shows_file(const RunningPreview& preview, const std::string& file);

// The lowest port of 8780 to 8800 whose preview shows `file`; the error
// says none does. Ports passed over are added to `skipped` when given.
Result<std::uint16_t> port_showing(const std::string& file, std::vector<std::string>* skipped = nullptr);
inline constexpr const char* FILE_NOT_SHOWN_HINT =
    "`qorin-vistel list` shows what runs; pass --port <PORT> for a preview on another port";

// A preview from its /api/health body; nullopt when it is not one.
std::optional<RunningPreview> parse_health(std::uint16_t port, const std::string& body);

}  // namespace qv
