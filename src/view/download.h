// A model at an http(s) URL, fetched into a private file of its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qv {

// The URL's last path segment, its query and fragment left off
// ("https://h/a/m.glb?token=x" gives "m.glb"; a URL ending in "/" gives "").
std::string url_file_name(std::string_view url);

// The file name's stem as a download's name carries it: trailing ".glb"s
// off, or the extension of a converted format, anything but letters, digits, ".", "-" and "_" made "_", at most 64
// bytes, "download" when nothing is left.
std::string download_stem(std::string_view url);

// GETs `url` into DIR/qorin-vistel-STEM-XXXXXX.glb, created new with mode
// 0600 (a URL naming a converted format, ".../part.step?token=x", into
// DIR/qorin-vistel-part-XXXXXX/part.step, a folder of its own, 0700, so the
// converter finds no side files but those it packs from data: URIs) and
// written as the body arrives, so memory does not grow with the
// model. Nothing received for download_time_limit() is a failure. The file
// is removed again when the process ends through platform/cleanup.h (an
// interrupt, SIGTERM, clean_up_and_exit), and at once when the download
// fails. Errors read "fetch URL: why", "read body: why" or "write PATH: why".
// `view`, `snapshot OUT URL` and the MCP tools all fetch through this;
// `cancelled`, when set, is asked as the transfer goes (an MCP client's cancel).
Result<std::string> download_model(const std::string& url, const std::string& dir,
                                   const std::function<bool()>& cancelled = {});

}  // namespace qv
