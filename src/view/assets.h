// The web app, compiled into the program byte for byte.
#pragma once

#include <string_view>

namespace qv::assets {

std::string_view model_page();
std::string_view svg_page();
std::string_view favicon();
std::string_view style_css();
std::string_view viewer_js();
// The skill document `install` writes when the wiki cannot be reached.
std::string_view skill_md();
// Mesh decoders the viewer fetches only for a compressed model.
std::string_view draco_wrapper_js();
std::string_view draco_decoder_wasm();
std::string_view meshopt_decoder_js();
// The KTX2 (Basis Universal) transcoder, fetched only for a model with KTX2 textures.
std::string_view basis_transcoder_js();
std::string_view basis_transcoder_wasm();

}  // namespace qv::assets
