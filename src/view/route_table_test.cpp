/*
 * Checks the route table from two sides: directly through find_route, and through handle_request,
 * which adds the query split, the hub check and the header lines. The decoder test compares served
 * bytes with files read from disk, so it needs the source tree and its installed node modules at
 * run time. Each request gets a fresh context or shares one that the test does not change in
 * between.
 */
#include "view/route_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "view/routes.h"

namespace qv {
namespace {

// A path below the source tree, or an absolute one (a file the build made).
std::string file_bytes(const std::string& path) {
  // Binary mode keeps the bytes as stored, without newline translation, which the comparison with
  // the embedded copy depends on.
  std::ifstream in(path.starts_with('/') ? path : std::string(QV_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  // A file that cannot be opened gives an empty string here, not an error; the caller has to check
  // for that.
  return out.str();
}

TEST(RouteTable, serves_each_pinned_decoder_byte_for_byte_with_its_type) {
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
    SharedContext shared;
    shared.context.toggles = initial_toggles();
    // The added query must not disturb the lookup: the path is cut at the "?" before it is
    // compared with the rows.
    const Response r = handle_request(Request{"GET", std::string(c.path) + "?v=1.2", ""}, shared);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, c.content_type);
    EXPECT_EQ(r.cache_control, "public, max-age=86400");
    const std::string expected = file_bytes(c.served_file);
    // Without this a missing file would equal an empty asset and pass. A failure ends the whole
    // test, so the cases after it do not run.
    ASSERT_FALSE(expected.empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole decoders into the log.
    EXPECT_TRUE(r.bytes() == expected);
  }
}

TEST(RouteTable, finds_a_row_only_for_its_exact_method_path_and_preview) {
  const struct {
    const char* method;
    const char* path;
    SourceKind kind;
    bool found;
  } cases[] = {
      {"GET", "/viewer/decoders/meshopt_decoder.js", SourceKind::Glb, true},
      {"POST", "/viewer/decoders/meshopt_decoder.js", SourceKind::Glb, false},
      {"HEAD", "/viewer/decoders/meshopt_decoder.js", SourceKind::Glb, false},
      {"get", "/", SourceKind::Glb, false},
      {"GET", "/viewer/decoders/", SourceKind::Glb, false},
      {"GET", "/viewer/decoders/Meshopt_decoder.js", SourceKind::Glb, false},
      {"GET", "/viewer/decoders/meshopt_decoder.js/", SourceKind::Glb, false},
      {"GET", "/decoders/meshopt_decoder.js", SourceKind::Glb, false},
      {"GET", "/model.glb", SourceKind::Glb, true},
      {"GET", "/model.glb", SourceKind::Svg, false},
      {"GET", "/image.svg", SourceKind::Svg, true},
      {"GET", "/image.svg", SourceKind::Glb, false},
      {"GET", "/api/parts", SourceKind::Svg, false},
      {"POST", "/api/view", SourceKind::Svg, false},
      {"POST", "/api/view", SourceKind::Glb, true},
      // A picture's id is one segment after the path, never empty.
      {"GET", "/api/snapshot/12", SourceKind::Svg, true},
      {"DELETE", "/api/snapshot/x", SourceKind::Glb, true},
      {"GET", "/api/snapshot/", SourceKind::Glb, false},
      {"GET", "/api/snapshot", SourceKind::Glb, false},
      {"GET", "/api/snapshot/12/png", SourceKind::Glb, false},
      {"GET", "/api/snapshots/12", SourceKind::Glb, false},
      {"PUT", "/api/snapshot/12", SourceKind::Glb, false},
  };
  for (const auto& c : cases) {
    // Tests just whether some row was found, not which one; a path answered by the wrong row would
    // still pass here.
    EXPECT_EQ(find_route(c.method, c.path, c.kind) != nullptr, c.found)
        << c.method << " " << c.path << (c.kind == SourceKind::Svg ? " (drawing)" : " (model)");
  }
}

// Both targets have a row in the table, so the 404 comes from the missing hub and not from a
// failed lookup.
TEST(RouteTable, answers_the_live_routes_not_found_without_a_page_hub) {
  SharedContext shared;
  shared.context.toggles = initial_toggles();
  for (const char* target : {"/api/events", "/api/snapshot/1"}) {
    const Response r = handle_request(Request{"GET", target, ""}, shared);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.bytes(), "not found") << target;
  }
}

}  // namespace
}  // namespace qv
