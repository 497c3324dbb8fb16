#include "view/trust.h"

#include <algorithm>

#include "view/proxy.h"

namespace qv {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The host of a Host value ("name", "name:port", "[v6]:port"), lower case;
// nullopt when it is not of that form.
std::optional<std::string> host_name(std::string_view authority) {
  std::string_view name = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    name = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return std::nullopt;
      port = rest.substr(1);
      if (!all_digits(port)) return std::nullopt;
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    name = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!all_digits(port)) return std::nullopt;
  }
  if (name.empty()) return std::nullopt;
  return lower(name);
}

bool is_loopback_name(std::string_view name) { return name == "127.0.0.1" || name == "localhost" || name == "[::1]"; }

// scheme://authority of a URL, lower case; empty when it has none.
std::string origin_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::size_t path = url.find_first_of("/?#", scheme_end + 3);
  std::string origin = lower(url.substr(0, path));
  // The default port is left out of an Origin header, so it is here too.
  for (const char* tail : {"http://", "https://"}) {
    const std::string suffix = std::string_view(tail) == "http://" ? ":80" : ":443";
    if (origin.starts_with(tail) && origin.ends_with(suffix)) origin.resize(origin.size() - suffix.size());
  }
  return origin;
}

bool changes_something(std::string_view method) { return method != "GET" && method != "HEAD"; }

}  // namespace

TrustedNames trusted_names(std::string_view proxy_template, std::uint16_t port) {
  TrustedNames names;
  names.proxy_origin = origin_of(fill_proxy_url(proxy_template, port));
  if (!names.proxy_origin.empty()) {
    const std::string authority = names.proxy_origin.substr(names.proxy_origin.find("://") + 3);
    const std::size_t at = authority.rfind('@');  // user information is no part of the host
    names.proxy_host = host_name(at == std::string::npos ? authority : authority.substr(at + 1)).value_or("");
  }
  return names;
}

std::optional<std::string> untrusted_reason(const RequestHead& head, const TrustedNames& names) {
  // A client of HTTP/1.0 may send no Host; a browser always does.
  if (head.host) {
    const std::optional<std::string> name = host_name(*head.host);
    if (!name || (!is_loopback_name(*name) && *name != names.proxy_host)) {
      return "this preview answers only requests addressed to 127.0.0.1, localhost or its proxy";
    }
  }
  // The page's own requests: same origin as the Host they were sent to,
  // or the proxy's when the proxy passes another Host on.
  const auto own_origin = [&](std::string_view origin) {
    const std::string o = lower(origin);
    if (!names.proxy_origin.empty() && o == names.proxy_origin) return true;
    if (!head.host) return false;
    const std::string host = lower(*head.host);
    return o == "http://" + host || o == "https://" + host;
  };
  if (changes_something(head.method) && head.origin && !own_origin(*head.origin)) {
    return "this preview takes changes only from its own page or from a shell";
  }
  // Requests a page of another site makes without telling its origin (an
  // image, a no-cors fetch): browsers still say where they come from here.
  // Navigating to the preview from elsewhere stays open.
  if (head.fetch_site && (*head.fetch_site == "cross-site" || *head.fetch_site == "same-site") &&
      head.fetch_mode.value_or("") != "navigate") {
    if (!head.origin || !own_origin(*head.origin)) return "this preview answers only its own page";
  }
  return std::nullopt;
}

}  // namespace qv
