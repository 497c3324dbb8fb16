// Who may use a preview: a request must be addressed to this machine by a
// loopback name or through the workspace's port proxy (a page of another
// site that renamed its host to 127.0.0.1 is not), and a request that changes
// anything must come from the preview's own page or from no page at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// What the checks read of a request's head; a header that is absent is nullopt.
struct RequestHead {
  std::string method;
  std::optional<std::string> host;
  std::optional<std::string> origin;
  // Sec-Fetch-Site and Sec-Fetch-Mode, sent by browsers with every request.
  std::optional<std::string> fetch_site;
  std::optional<std::string> fetch_mode;
};

// The names the preview answers to besides the loopback ones: the host and
// the origin of the proxy URL template in force, filled with the port.
struct TrustedNames {
  std::string proxy_host;    // lower case, without its port; empty for none
  std::string proxy_origin;  // scheme://host[:port], lower case; empty for none
};

TrustedNames trusted_names(std::string_view proxy_template, std::uint16_t port);

// The one-line reason a request is refused with 403, or nullopt when it may go on.
std::optional<std::string> untrusted_reason(const RequestHead& head, const TrustedNames& names);

}  // namespace qv
