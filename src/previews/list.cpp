/*
 * Prints the running previews as a table for people or as one line of JSON. run_list scans once
 * and passes the result to list_text or list_json, which only build strings.
 */
#include "previews/list.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "printers.h"
#include "proxy.h"

namespace qv {
namespace {

bool is_url(const std::string& source) { return source.starts_with("http://") || source.starts_with("https://"); }

// Text already as wide as the column is left whole, with no space added after it.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string list_text(const std::vector<RunningPreview>& previews) {
  std::string out = "PORT  PID      PAGE  FILE\n";
  for (const RunningPreview& p : previews) {
    // The widths 6, 9 and 6 match the header, where "PORT" and "PAGE" are followed by two spaces
    // and "PID" by six.
    out += padded(std::to_string(p.port), 6) + padded(std::to_string(p.pid), 9) + padded(p.page_open ? "open" : "-", 6) +
           (is_url(p.source) ? p.source : p.file) + "\n";
  }
  return out;
}

std::string list_json(const std::vector<RunningPreview>& previews) {
  nlohmann::json list = nlohmann::json::array();
  const std::string url_template = proxy_url_template();
  for (const RunningPreview& p : previews) {
    list.push_back({{"file", p.file},
                    {"kind", p.kind},
                    {"pageOpen", p.page_open},
                    {"pid", p.pid},
                    {"port", p.port},
                    {"source", p.source},
                    {"title", p.title},
                    {"url", fill_proxy_url(url_template, p.port)}});
  }
  return list.dump() + "\n";
}

void run_list(const ListArgs& args) {
  const std::vector<RunningPreview> previews = scan_previews();
  if (args.json) {
    std::cout << list_json(previews) << std::flush;
    return;
  }
  // Only the table form gives this hint; with --json an empty scan has already printed [], so a
  // script still gets valid JSON.
  if (previews.empty()) {
    print_hint("no running qorin-vistel found on ports 8780-8800 (a preview on another port answers `--port`)");
    return;
  }
  std::cout << list_text(previews) << std::flush;
}

}  // namespace qv
