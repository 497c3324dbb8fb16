#include "view/decoder_routes.h"

#include "view/assets.h"

namespace qv {
namespace {

struct Decoder {
  std::string_view path;
  std::string_view (*bytes)();
  const char* content_type;
};

// The one list of carried decoders. Draco and meshopt keep the names the
// engine asks for on its public host, so its configuration only changes the
// base; the KTX2 transcoder keeps the names its Emscripten loader expects.
constexpr Decoder DECODERS[] = {
    {"/viewer/decoders/draco_wasm_wrapper_gltf.js", &assets::draco_wrapper_js, "application/javascript"},
    {"/viewer/decoders/draco_decoder_gltf.wasm", &assets::draco_decoder_wasm, "application/wasm"},
    {"/viewer/decoders/meshopt_decoder.js", &assets::meshopt_decoder_js, "application/javascript"},
    {"/viewer/decoders/basis_transcoder.js", &assets::basis_transcoder_js, "application/javascript"},
    {"/viewer/decoders/basis_transcoder.wasm", &assets::basis_transcoder_wasm, "application/wasm"},
};

}  // namespace

std::optional<Response> decoder_route(std::string_view method, std::string_view path) {
  if (method != "GET") return std::nullopt;
  for (const Decoder& decoder : DECODERS) {
    if (path != decoder.path) continue;
    Response r;
    r.content_type = decoder.content_type;
    // The viewer names each decoder with its version in the query.
    r.cache_control = "public, max-age=86400";
    r.asset = decoder.bytes();
    r.from_asset = true;
    return r;
  }
  return std::nullopt;
}

}  // namespace qv
