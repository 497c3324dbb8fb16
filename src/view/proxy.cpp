#include "view/proxy.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text.h"
#include "platform/utf8.h"
#include "app/printers.h"

namespace qv {

std::optional<std::string> proxy_env_value() {
  const char* value = std::getenv("VSCODE_PROXY_URI");
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::string proxy_url_template() {
  return proxy_env_value().value_or(std::string(DEFAULT_PROXY_TEMPLATE));
}

std::string fill_proxy_url(std::string_view tmpl, std::uint16_t port) {
  return replace_all(tmpl, "{{port}}", std::to_string(port));
}

void health() {
  print_ok("qorin-vistel " + std::string(VERSION) + " " + std::string(styled(DIM)) +
           "— proxy URL template: " + std::string(styled(CYAN)) + proxy_url_template() +
           std::string(styled(RESET)));
}

void config() {
  const std::optional<std::string> raw = proxy_env_value();
  const std::string text = "version       : " + std::string(VERSION) + "\n" +
                           "proxy template: " + proxy_url_template() + "\n" +
                           "VSCODE_PROXY_URI: " +
                           raw.value_or("(unset — falls back to 127.0.0.1)") + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace qv
