/*
 * Turns the renderer setting into browser arguments and judges what the page then reports having
 * drawn with. The setting is parsed first and its arguments start the browser; the reported name
 * afterwards decides between an error under gl, a restart or a notice under auto, and silence
 * under swiftshader. The functions keep no state, so a caller passes the same setting to each.
 */
#include "headless/renderer.h"

#include <cstdlib>

namespace qv {
namespace {

constexpr const char* MESA_PACKAGES = "libegl1 libegl-mesa0 libgl1-mesa-dri";

bool is_swiftshader(std::string_view reported) { return reported.find("SwiftShader") != std::string_view::npos; }

}  // namespace

Result<RendererSetting> parse_renderer_setting(std::string_view text) {
  if (text.empty() || text == "auto") return RendererSetting::Auto;
  if (text == "gl") return RendererSetting::Gl;
  if (text == "swiftshader") return RendererSetting::SwiftShader;
  return Error{std::string(RENDERER_VARIABLE) + " is \"" + std::string(text) +
               "\"; set it to auto, gl or swiftshader (or leave it unset for auto)"};
}

// An unset variable and an empty one both come out as auto.
Result<RendererSetting> renderer_setting() {
  const char* value = std::getenv(RENDERER_VARIABLE);
  return parse_renderer_setting(value != nullptr ? value : "");
}

// Gl leaves out the flag that allows SwiftShader, while Auto is the same list with that flag
// added.
std::vector<std::string> renderer_arguments(RendererSetting setting) {
  // The blocklist would turn llvmpipe away as a "software" GL.
  std::vector<std::string> gl = {"--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist"};
  switch (setting) {
    case RendererSetting::Gl:
      return gl;
    case RendererSetting::SwiftShader:
      return {"--use-angle=swiftshader", "--enable-unsafe-swiftshader"};
    case RendererSetting::Auto:
      // Allowed SwiftShader, Chromium falls back to it by itself when its
      // GPU process cannot start on EGL (no Mesa, no driver): the page then
      // reports SwiftShader, and no second browser has to be started.
      gl.push_back("--enable-unsafe-swiftshader");
      return gl;
  }
  return gl;
}

// An empty report is tested first, since it means no WebGL2 context rather than an unknown
// renderer.
std::string renderer_name(std::string_view reported) {
  if (reported.empty()) return "none";
  if (is_swiftshader(reported)) return "swiftshader";
  return "gl (" + std::string(reported) + ")";
}

// Only a forced gl can fail here, either on an empty report or on one naming SwiftShader; the
// other settings pass whatever was reported.
Status check_renderer(RendererSetting setting, std::string_view reported) {
  if (setting != RendererSetting::Gl || (!reported.empty() && !is_swiftshader(reported))) return Done{};
  return Error{std::string(RENDERER_VARIABLE) +
               "=gl, but the browser's OpenGL through EGL gave the page no WebGL2 context (install " + MESA_PACKAGES +
               ", or set auto to fall back to SwiftShader)"};
}

bool start_again_on_swiftshader(RendererSetting setting, std::string_view reported) {
  return setting == RendererSetting::Auto && reported.empty();
}

// Says nothing for an empty report, which `start_again_on_swiftshader` handles, nor when
// SwiftShader was asked for by name.
std::optional<std::string> renderer_notice(RendererSetting setting, std::string_view reported) {
  if (setting != RendererSetting::Auto || !is_swiftshader(reported)) return std::nullopt;
  return "drawn with SwiftShader, the slow software renderer: the browser found no working OpenGL through EGL "
         "(install " +
         std::string(MESA_PACKAGES) + "; " + RENDERER_VARIABLE + "=swiftshader keeps to it without this notice)";
}

}  // namespace qv
