/*
 * Reports the running previews and the kept renderer, as a table for people or a JSON array for
 * scripts. run_list collects both once and hands the same data to list_text or list_json, which
 * return a string and leave the printing to it. The table's heading and both kinds of row depend
 * on the same column widths of 6, 9 and 6 bytes, so a change to one must be made in all three.
 */
#include "app/list.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "app/printers.h"
#include "view/proxy.h"
#include "protocol.h"

namespace qv {
namespace {

bool is_url(const std::string& source) { return source.starts_with("http://") || source.starts_with("https://"); }

// Width counts bytes, and text already that long is returned unchanged, never cut: "8780" padded
// to 6 gains two spaces, while a value of 6 bytes would touch the next column.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The dashes fill the port and page columns, which a renderer has no values for, so its pid still
// lines up under PID. Counts and idle time are shown only if it answered; no files reads "0
// files", one reads "1 file".
std::string renderer_line(const KeptRendererStatus& r) {
  std::string what = "(kept renderer: ";
  if (!r.answered) {
    what += "not answering)";
  } else {
    what += std::to_string(r.files.size()) + (r.files.size() == 1 ? " file" : " files") + " kept, idle " +
            std::to_string(r.idle_seconds) + " s of " + std::to_string(r.keep_seconds) + " s)";
  }
  return padded("-", 6) + padded(std::to_string(r.pid), 9) + padded("-", 6) + what + "\n";
}

}  // namespace

std::string list_text(const std::vector<RunningPreview>& previews, const std::optional<KeptRendererStatus>& renderer) {
  std::string out = "PORT  PID      PAGE  FILE\n";
  for (const RunningPreview& p : previews) {
    out += padded(std::to_string(p.port), 6) + padded(std::to_string(p.pid), 9) + padded(p.page_open ? "open" : "-", 6) +
           escape_controls(is_url(p.source) ? p.source : p.file) + (p.in_mcp_server ? "  (served by an MCP server)" : "") + "\n";
  }
  if (renderer) out += renderer_line(*renderer);
  return out;
}

std::string list_json(const std::vector<RunningPreview>& previews, const std::optional<KeptRendererStatus>& renderer) {
  // Made an array explicitly because a default json value is null: with nothing running the output
  // must be [] and not null.
  nlohmann::json list = nlohmann::json::array();
  const std::string url_template = proxy_url_template();
  for (const RunningPreview& p : previews) {
    list.push_back({{"file", p.file},
                    {"kind", p.kind},
                    {"pageOpen", p.page_open},
                    {"pid", p.pid},
                    {"port", p.port},
                    {"servedBy", p.in_mcp_server ? "mcp" : "view"},
                    {"source", p.source},
                    {"title", p.title},
                    {"url", fill_proxy_url(url_template, p.port)}});
  }
  if (renderer) {
    list.push_back({{"answering", renderer->answered},
                    {"files", renderer->files},
                    {"idleSeconds", renderer->idle_seconds},
                    {"keepSeconds", renderer->keep_seconds},
                    {"kind", "renderer"},
                    {"pid", renderer->pid}});
  }
  // With its default settings dump() throws on a string that is not valid UTF-8, so the text
  // fields must hold valid UTF-8 by this point.
  return list.dump() + "\n";
}

void run_list(const ListArgs& args) {
  const PreviewScan scan = scan_ports();
  const std::vector<RunningPreview>& previews = scan.previews;
  const std::optional<KeptRendererStatus> renderer = kept_renderer_status();
  // On standard error, so --json stays one document for scripts.
  for (const std::string& why : scan.skipped) print_hint(skipped_hint(why));
  // Handled before the empty check, so a script gets an array even when nothing runs. The table is
  // skipped only if there is neither a preview nor a renderer.
  if (args.json) {
    std::cout << list_json(previews, renderer) << std::flush;
    return;
  }
  if (previews.empty() && !renderer) {
    print_hint("no running qorin-vistel found on ports " + std::string(PREVIEW_PORTS) + " (a preview on another port answers `--port`)");
    return;
  }
  std::cout << list_text(previews, renderer) << std::flush;
}

}  // namespace qv
