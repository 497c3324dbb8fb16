// Which of the browser's renderers draws headless pictures, chosen by
// QORIN_VISTEL_RENDERER: ANGLE on the system's OpenGL through EGL (Mesa's
// llvmpipe, or a GPU), several times faster, or SwiftShader, ANGLE's own
// software renderer, which needs nothing of the system. What the page says
// it drew with tells which one it got.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qv {

enum class RendererSetting { Auto, Gl, SwiftShader };

constexpr const char* RENDERER_VARIABLE = "QORIN_VISTEL_RENDERER";

// "auto", "gl" or "swiftshader"; empty is auto. Anything else is refused
// with a message naming the three.
Result<RendererSetting> parse_renderer_setting(std::string_view text);
// The setting from the environment.
Result<RendererSetting> renderer_setting();

// The browser's arguments for the setting.
std::vector<std::string> renderer_arguments(RendererSetting setting);

// What a page reported (its WebGL2 context's unmasked renderer, "" when it
// got none), put shortly: "gl (ANGLE (Mesa/X.org, llvmpipe ...))",
// "swiftshader", or "none" for a page without WebGL2.
std::string renderer_name(std::string_view reported);

// A page that drew without the renderer the setting insists on: a forced
// gl that got no context of its own.
Status check_renderer(RendererSetting setting, std::string_view reported);

// Under auto, a page that got no WebGL2 at all: Chromium falls back to
// SwiftShader by itself when its GPU process cannot start on EGL, but not
// when that process crashes at its start. Such a browser is started again
// on SwiftShader.
bool start_again_on_swiftshader(RendererSetting setting, std::string_view reported);

// The line to say once when auto fell back to SwiftShader.
std::optional<std::string> renderer_notice(RendererSetting setting, std::string_view reported);

}  // namespace qv
