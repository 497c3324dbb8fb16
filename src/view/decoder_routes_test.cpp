/*
 * Holds decoder_route to the files its assets are built from: a GET for a listed path must give
 * the file's exact bytes with the right type and cache header, while near misses must give
 * nullopt. The expected bytes are read when the test runs, so the source tree, its node_modules
 * and the built transcoder script have to be in place.
 */
#include "view/decoder_routes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv {
namespace {

// A path below the source tree, or an absolute one (a file the build made).
std::string file_bytes(const std::string& path) {
  // An absolute path is opened as it stands, anything else below QV_SOURCE_DIR.
  std::ifstream in(path.starts_with('/') ? path : std::string(QV_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(DecoderRoutes, serve_each_pinned_decoder_byte_for_byte_with_its_type) {
  const struct {
    const char* path;
    const char* served_file;
    const char* content_type;
  } cases[] = {
      {"/viewer/decoders/draco_wasm_wrapper_gltf.js", "viewer/node_modules/draco3dgltf/draco_decoder_gltf_nodejs.js",
       "application/javascript"},
      {"/viewer/decoders/draco_decoder_gltf.wasm", "viewer/node_modules/draco3dgltf/draco_decoder_gltf.wasm",
       "application/wasm"},
      {"/viewer/decoders/meshopt_decoder.js", "viewer/node_modules/meshoptimizer/meshopt_decoder.cjs",
       "application/javascript"},
      {"/viewer/decoders/basis_transcoder.js", QV_BASIS_TRANSCODER_JS, "application/javascript"},
      {"/viewer/decoders/basis_transcoder.wasm",
       "viewer/node_modules/three/examples/jsm/libs/basis/basis_transcoder.wasm", "application/wasm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<Response> r = decoder_route("GET", c.path);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->content_type, c.content_type);
    EXPECT_EQ(r->cache_control, "public, max-age=86400");
    const std::string expected = file_bytes(c.served_file);
    // A file that cannot be opened reads as an empty string, which would match an empty asset.
    ASSERT_FALSE(expected.empty());
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binaries on a mismatch.
    EXPECT_TRUE(r->bytes() == expected);
  }
}

TEST(DecoderRoutes, leave_every_other_request_to_the_route_table) {
  // Paths match whole and by case, so a trailing slash or a capital letter is enough to miss.
  const std::pair<const char*, const char*> cases[] = {
      {"POST", "/viewer/decoders/meshopt_decoder.js"},
      {"HEAD", "/viewer/decoders/meshopt_decoder.js"},
      {"GET", "/viewer/decoders/"},
      {"GET", "/viewer/decoders/Meshopt_decoder.js"},
      {"GET", "/viewer/decoders/meshopt_decoder.js/"},
      {"GET", "/decoders/meshopt_decoder.js"},
      {"GET", "/viewer/qorin-3d-viewer.min.js"},
  };
  for (const auto& [method, path] : cases) EXPECT_FALSE(decoder_route(method, path).has_value()) << method << " " << path;
}

}  // namespace
}  // namespace qv
