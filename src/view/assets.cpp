/*
 * Defines one accessor per embedded file, each returning the bytes between its begin and end
 * symbols; no terminating zero is needed, and the view stays valid as long as the program runs.
 */
#include "view/assets.h"

// Symbols laid down by assets.S, which pulls the files in with .incbin.
#define QV_ASSET(name)                                     \
  extern "C" const char qv_asset_##name##_begin[];         \
  extern "C" const char qv_asset_##name##_end[];           \
  std::string_view qv::assets::name() {                    \
    return {qv_asset_##name##_begin,                       \
            static_cast<std::size_t>(qv_asset_##name##_end - qv_asset_##name##_begin)}; \
  }

// Each name needs a matching symbol pair, or linking fails.
QV_ASSET(model_page)
QV_ASSET(svg_page)
QV_ASSET(favicon)
QV_ASSET(style_css)
QV_ASSET(viewer_js)
QV_ASSET(skill_md)
QV_ASSET(draco_wrapper_js)
QV_ASSET(draco_decoder_wasm)
QV_ASSET(meshopt_decoder_js)
QV_ASSET(basis_transcoder_js)
QV_ASSET(basis_transcoder_wasm)
