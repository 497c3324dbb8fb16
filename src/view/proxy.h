// The program's version (VERSION, from the generated protocol.h), and the
// proxy URL template through which the workspace reaches local ports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol.h"

namespace qv {

inline constexpr std::string_view DEFAULT_PROXY_TEMPLATE = "http://127.0.0.1:{{port}}/";

// VSCODE_PROXY_URI when set and valid UTF-8 (empty counts as set).
std::optional<std::string> proxy_env_value();
std::string proxy_url_template();
std::string fill_proxy_url(std::string_view tmpl, std::uint16_t port);

}  // namespace qv
