// Outgoing HTTP through libcurl: proxies from the environment are honoured
// (never for loopback addresses) and TLS certificates verified, as curl does
// by default.
#pragma once

#include <string>

namespace qv {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  long timeout_ms = 0;  // 0: no limit of our own
  // Also for redirects: a verified origin must not hand over to plain HTTP.
  bool https_only = false;
};

struct HttpReply {
  bool ok = false;
  long status = 0;
  std::string body;
  // When !ok: the client's description. body_failed tells a failure while
  // reading an accepted reply's body from one before or at its status.
  std::string error;
  bool body_failed = false;
};

// A status of 400 or above is a failure, described with the URL and status.
HttpReply http_request(const HttpRequest& request);

// The hosts no proxy is asked for: the environment's list (no_proxy, else
// NO_PROXY; nullptr when neither is set) and, whatever it says, every
// loopback address: a workspace's http_proxy cannot reach this machine's
// 127.0.0.1, and a preview there must be found all the same.
std::string no_proxy_hosts(const char* from_environment);

}  // namespace qv
