// The proxy URL template fill. Input: a port number on the first line, the
// template after it. Promised: every "{{port}}", scanned left to right
// without overlap, becomes the port in decimal and nothing else changes;
// inserted digits are never scanned again, so no placeholder survives.
#include "check.h"
#include "view/proxy.h"

namespace {

constexpr std::string_view PLACEHOLDER = "{{port}}";

std::uint16_t port_of(std::string_view line) {
  unsigned value = 0;
  for (char c : line) value = (value * 10 + static_cast<unsigned char>(c)) % 65536;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = qv::fuzz::split_lines(qv::fuzz::as_text(data, size), 2);
  const std::uint16_t port = port_of(parts[0]);
  const std::string_view tmpl = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string digits = std::to_string(port);
  const std::string url = qv::fill_proxy_url(tmpl, port);

  QV_CHECK(url.find(PLACEHOLDER) == std::string::npos, "a placeholder survived in " + url);

  // Walk template and result side by side: each placeholder of the template
  // stands against the digits, every other byte against itself.
  std::size_t t = 0, u = 0;
  while (t < tmpl.size()) {
    if (tmpl.substr(t, PLACEHOLDER.size()) == PLACEHOLDER) {
      QV_CHECK(std::string_view(url).substr(u, digits.size()) == digits, "digits expected in " + url);
      t += PLACEHOLDER.size();
      u += digits.size();
    } else {
      QV_CHECK(u < url.size() && url[u] == tmpl[t], "byte changed in " + url);
      ++t;
      ++u;
    }
  }
  QV_CHECK(u == url.size(), "result longer than the template filled: " + url);
  if (tmpl.find(PLACEHOLDER) == std::string_view::npos) QV_CHECK(url == tmpl, "unchanged");
  return 0;
}
