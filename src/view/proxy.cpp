/*
 * Takes the proxy template from the environment, or the default when the variable is unset or not
 * UTF-8, and puts the port in; a variable set to nothing gives an empty template.
 */
#include "view/proxy.h"

#include <cstdlib>

#include "platform/text.h"
#include "platform/utf8.h"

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

}  // namespace qv
