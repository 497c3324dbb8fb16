// Outgoing HTTP through libcurl: proxies from the environment are honoured
// (never for loopback addresses) and TLS certificates verified, as curl does
// by default.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

struct HttpRequest {
  std::string method = "GET";  // GET, POST, or any other sent as it is (DELETE)
  std::string url;
  long timeout_ms = 0;  // 0: no limit of our own
  // Also for redirects: a verified origin must not hand over to plain HTTP.
  bool https_only = false;
  // Connecting, or a reply that then sends nothing, for this long is given
  // up as "nothing received for N s" (0: no limit of our own). Unlike
  // timeout_ms it never cuts off a large download that keeps coming.
  std::chrono::milliseconds stall_limit{0};
  // Called as the body arrives: bytes so far and the announced total (0
  // while unknown).
  std::function<void(std::uint64_t received, std::uint64_t total)> progress{};
  // Asked as the transfer goes, at least once a second even while nothing
  // arrives: true gives the request up, with the error "cancelled".
  std::function<bool()> cancelled{};
  // What a POST sends (nothing by default).
  std::string body{};
  // When set, the body goes here piece by piece instead of into the reply,
  // so a large download never sits in memory; false stops the transfer
  // (the sink keeps its own reason, and the reply says sink_failed).
  std::function<bool(std::string_view piece)> sink{};
  // A body longer than this is given up as "reply larger than N bytes"
  // (0: no limit), for replies that are read whole.
  std::uint64_t max_body = 0;
};

struct HttpReply {
  bool ok = false;
  long status = 0;
  std::string body;
  // When !ok: the client's description. body_failed tells a failure while
  // reading an accepted reply's body from one before or at its status.
  std::string error;
  bool body_failed = false;
  bool sink_failed = false;
  bool too_large = false;  // longer than max_body
};

// A status of 400 or above is a failure, described with the URL and status.
HttpReply http_request(const HttpRequest& request);

// The stall limit of downloads the user waits for (a model, the skill
// document): 30 s, or QV_TEST_DOWNLOAD_TIME_LIMIT_MS milliseconds, which
// lets tests of a server that never answers finish quickly.
std::chrono::milliseconds download_time_limit();

// The hosts no proxy is asked for: the environment's list (no_proxy, else
// NO_PROXY; nullptr when neither is set) and, whatever it says, every
// loopback address: a workspace's http_proxy cannot reach this machine's
// 127.0.0.1, and a preview there must be found all the same.
std::string no_proxy_hosts(const char* from_environment);

}  // namespace qv
