/*
 * Prints the version and the proxy URL template, as one coloured status line or as a plain
 * three-line block that adds the raw environment value.
 */
#include "app/proxy_commands.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/printers.h"
#include "view/proxy.h"

namespace qv {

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
  // Written without the status-line printers, so the block has no OK prefix or colour.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace qv
