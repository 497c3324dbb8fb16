/*
 * Runs the packer on sample models and on small glTF files written to scratch folders, then
 * inspects the resulting .glb. The local pack helper converts a file and, on success, reads it
 * back through tinygltf and the info report, which adds its own expectations to each test that
 * uses it. The remaining tests call pack_gltf directly and look at the raw JSON chunk or the error
 * text. Tests on sample models are skipped where those are not installed.
 */
#include "convert/gltf_pack.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "convert/gltf_read_back_test.h"
#include "platform/base64.h"

namespace qv {
namespace {

// Stops the build if the signature drifts from the Converter type.
static_assert(std::is_same_v<decltype(&pack_gltf), Converter>);

using nlohmann::json;

// QV_ASSIMP_MODELS overrides the usual install folder.
std::filesystem::path sample_models() {
  if (const char* dir = std::getenv("QV_ASSIMP_MODELS")) return dir;
  return "/usr/share/assimp/models";
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Follows image, view and buffer to the stored bytes. at() throws on a bad index, so an image
// without a view (-1) fails the test instead of reading stray memory.
std::string image_bytes(const tinygltf::Model& model, int image) {
  const tinygltf::BufferView& view = model.bufferViews.at(std::size_t(model.images.at(std::size_t(image)).bufferView));
  const auto& data = model.buffers.at(std::size_t(view.buffer)).data;
  return {reinterpret_cast<const char*>(data.data()) + view.byteOffset, view.byteLength};
}

// The chunk's length sits in bytes 12 to 15, lowest first, and its text starts at 20, after the
// 12-byte header and the 8-byte chunk header. The inner cast to uint8_t matters where char is
// signed: 0x90 would otherwise widen to 0xffffff90. Padding spaces at the end don't disturb the
// parser.
json json_chunk(const std::string& glb) {
  const std::uint32_t length = std::uint32_t(std::uint8_t(glb[12])) | std::uint32_t(std::uint8_t(glb[13])) << 8 |
                               std::uint32_t(std::uint8_t(glb[14])) << 16 | std::uint32_t(std::uint8_t(glb[15])) << 24;
  return json::parse(glb.substr(20, length));
}

// `glb` is filled only when `status` is good, so a test has to assert the status before it looks
// at the model.
struct Packed {
  Status status = Done{};
  ConversionFacts facts;
  test::ReadBack glb;
};

// The output name is fixed, so a second call with the same folder overwrites the first result; the
// bytes were already read into memory by then.
Packed pack(const std::filesystem::path& source, const test::ScratchFolder& out, bool draco = false) {
  Packed result;
  const std::filesystem::path glb = out.path / "packed.glb";
  result.status = pack_gltf(source, glb, result.facts, {});
  if (result.status) result.glb = test::read_back(glb, draco);
  return result;
}

// The same model comes once with side files and once with data URIs, and both must give the same
// result.
TEST(PackGltf, buffers_and_images_beside_the_file_or_in_data_uris_are_packed_whole) {
  const std::filesystem::path folder = sample_models() / "glTF2";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "assimp's sample models are not installed";
  const std::string logo = file_bytes(folder / "BoxTextured-glTF/CesiumLogoFlat.png");
  for (const char* file : {"BoxTextured-glTF/BoxTextured.gltf", "BoxTextured-glTF-Embedded/BoxTextured.gltf"}) {
    SCOPED_TRACE(file);
    test::ScratchFolder out;
    const Packed packed = pack(folder / file, out);
    ASSERT_TRUE(packed.status.ok()) << packed.status.error();
    EXPECT_EQ(packed.facts.format, "glTF");
    EXPECT_EQ(packed.facts.problems, std::vector<std::string>{});
    const tinygltf::Model& model = packed.glb.model;
    ASSERT_EQ(model.buffers.size(), 1u);
    EXPECT_EQ(model.buffers[0].uri, "");
    ASSERT_EQ(model.images.size(), 1u);
    EXPECT_EQ(model.images[0].mimeType, "image/png");
    // Compared byte for byte against the file on disk; padding after the image lies outside the
    // view's length and doesn't show up here.
    EXPECT_EQ(image_bytes(model, 0), logo);
    EXPECT_EQ(packed.glb.info["vertices"], 24);
    EXPECT_NEAR(packed.glb.info["bounds"]["size"][0].get<double>(), 1, 1e-6);
  }
}

TEST(PackGltf, compressed_meshes_keep_their_extension) {
  const std::filesystem::path file = sample_models() / "glTF2/draco/2CylinderEngine.gltf";
  if (!std::filesystem::is_regular_file(file)) GTEST_SKIP() << "assimp's sample models are not installed";
  test::ScratchFolder out;
  // The `true` lifts the tinygltf expectations, so this test rests on the info report.
  const Packed packed = pack(file, out, true);
  ASSERT_TRUE(packed.status.ok()) << packed.status.error();
  EXPECT_EQ(packed.glb.info["extensionsRequired"], json::array({"KHR_draco_mesh_compression"}));
}

// A small .gltf of one triangle whose one image is named by `image_uri`.
std::string triangle_gltf(const std::string& image_uri, const std::string& buffer_uri = "triangle.bin") {
  // One more pair of braces around an object makes a list with that single entry. The 36 bytes are
  // three corners of three 4-byte floats.
  json doc = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"mesh", 0}, {"name", "triangle"}}}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"material", 0}}}}}}},
      {"materials", {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}},
      {"textures", {{{"source", 0}}}},
      {"images", {{{"uri", image_uri}}}},
      {"buffers", {{{"uri", buffer_uri}, {"byteLength", 36}}}},
      {"bufferViews", {{{"buffer", 0}, {"byteLength", 36}}}},
      {"accessors",
       {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}, {"min", {0, 0, 0}}, {"max", {1, 1, 0}}}}},
  };
  return doc.dump();
}

// The corners span 1 by 1 by 0, in agreement with the accessor's min and max in triangle_gltf.
std::string triangle_bin() {
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return {reinterpret_cast<const char*>(corners), sizeof corners};
}

// A PNG by its signature, with a tail that must never reach a .glb.
const std::string SECRET_PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "SECRET-BYTES-OUTSIDE-THE-FOLDER";

// Each case rewrites the same model with another image uri. A refused image must not fail the
// conversion: the status stays good, one problem names the cause, and the outside bytes are absent
// from the output.
TEST(PackGltf, a_uri_that_leads_out_of_the_folder_is_dropped_with_a_problem) {
  test::ScratchFolder root, out;
  root.write("outside/secret.png", SECRET_PNG);
  root.write("model/triangle.bin", triangle_bin());
  // The space in the name is reached through "tex%20ture.png", and the tail "inside" proves that
  // this very file was packed.
  root.write("model/tex ture.png", SECRET_PNG.substr(0, 8) + "inside");
  // The link's own name looks harmless, so only resolving where it ends can refuse it.
  std::filesystem::create_symlink(root.path / "outside/secret.png", root.path / "model/link.png");
  // With "sub" present, "sub/../../outside/secret.png" would resolve on disk, so its refusal can't
  // come from a missing folder.
  std::filesystem::create_directories(root.path / "model/sub");
  const std::string outside = (root.path / "outside/secret.png").string();
  struct Case {
    std::string uri;
    std::string cause;  // empty: the image is inside and kept
  };
  const Case cases[] = {
      {"../outside/secret.png", "leads out of the model's folder"},
      {"sub/../../outside/secret.png", "leads out of the model's folder"},
      {"%2e%2e/outside/secret.png", "leads out of the model's folder"},
      {"%2E%2E%2Foutside%2Fsecret.png", "leads out of the model's folder"},
      {"..\\outside\\secret.png", "leads out of the model's folder"},
      {outside, "an absolute path"},
      {"file://" + outside, "a URI with a scheme (file:)"},
      {"http://127.0.0.1:9/secret.png", "a URI with a scheme (http:)"},
      {"link.png", "a link that leads out of the model's folder"},
      {"missing.png", "not found beside the model"},
      {"tex%20ture.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto gltf = root.write("model/triangle.gltf", triangle_gltf(c.uri));
    const Packed packed = pack(gltf, out);
    ASSERT_TRUE(packed.status.ok()) << packed.status.error();
    EXPECT_EQ(packed.glb.bytes.find("SECRET-BYTES"), std::string::npos);
    // Covers the buffer's uri as well as the image's, since the whole JSON is searched.
    EXPECT_EQ(json_chunk(packed.glb.bytes).dump().find("\"uri\""), std::string::npos);
    ASSERT_EQ(packed.glb.model.images.size(), 1u);
    if (c.cause.empty()) {
      EXPECT_EQ(packed.facts.problems, std::vector<std::string>{});
      EXPECT_EQ(image_bytes(packed.glb.model, 0), SECRET_PNG.substr(0, 8) + "inside");
      continue;
    }
    // Exactly one, because the note about the white pixel is added to the line that gives the
    // cause.
    ASSERT_EQ(packed.facts.problems.size(), 1u);
    const std::string& problem = packed.facts.problems[0];
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(problem.rfind("image 0 ", 0), 0u) << problem;
    EXPECT_NE(problem.find(c.cause), std::string::npos) << problem;
    EXPECT_EQ(packed.glb.model.images[0].mimeType, "image/png");  // the white pixel
    EXPECT_EQ(packed.glb.info["vertices"], 3);
  }
}

TEST(PackGltf, a_buffer_outside_the_folder_reads_as_zeros_and_a_data_uri_buffer_is_decoded) {
  test::ScratchFolder root, out;
  // At 37 bytes the file could fill the declared 36, so if it were read its text would show up in
  // the output.
  root.write("outside/secret.bin", "SECRET-BYTES-OUTSIDE-THE-FOLDER-ABCDE");
  const std::string data_uri = "data:application/octet-stream;base64," + base64_encode(triangle_bin());
  // The eight signature bytes are enough for image_mime, so the image adds no problem of its own
  // and the counts below concern the buffer alone.
  root.write("model/pixel.png", SECRET_PNG.substr(0, 8));

  const Packed escaped = pack(root.write("model/a.gltf", triangle_gltf("pixel.png", "../outside/secret.bin")), out);
  ASSERT_TRUE(escaped.status.ok()) << escaped.status.error();
  EXPECT_EQ(escaped.glb.bytes.find("SECRET-BYTES"), std::string::npos);
  ASSERT_EQ(escaped.facts.problems.size(), 1u);
  EXPECT_EQ(escaped.facts.problems[0].rfind("buffer 0 ", 0), 0u) << escaped.facts.problems[0];
  EXPECT_NE(escaped.facts.problems[0].find("zeros"), std::string::npos) << escaped.facts.problems[0];

  const Packed embedded = pack(root.write("model/b.gltf", triangle_gltf("pixel.png", data_uri)), out);
  ASSERT_TRUE(embedded.status.ok()) << embedded.status.error();
  EXPECT_EQ(embedded.facts.problems, std::vector<std::string>{});
  EXPECT_EQ(embedded.glb.info["bounds"]["size"], json::array({1, 1, 0}));
}

// The view names the fallback buffer 1 while its compressed data names buffer 0, so the two
// references must be moved independently.
TEST(PackGltf, a_meshopt_fallback_buffer_stays_apart_and_holds_no_bytes) {
  test::ScratchFolder folder, out;
  folder.write("compressed.bin", std::string(64, 'c'));
  const json doc = {
      {"asset", {{"version", "2.0"}}},
      {"extensionsUsed", {"EXT_meshopt_compression"}},
      {"buffers",
       {{{"uri", "compressed.bin"}, {"byteLength", 64}},
        {{"byteLength", 1000000}, {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}}}},
      {"bufferViews",
       {{{"buffer", 1},
         {"byteLength", 120},
         {"byteStride", 12},
         {"extensions",
          {{"EXT_meshopt_compression",
            {{"buffer", 0}, {"byteOffset", 8}, {"byteLength", 40}, {"byteStride", 12}, {"count", 10},
             {"mode", "ATTRIBUTES"}}}}}}}},
  };
  ConversionFacts facts;
  const Status status = pack_gltf(folder.write("m.gltf", doc.dump()), out.path / "m.glb", facts, {});
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(facts.problems, std::vector<std::string>{});
  const std::string glb = file_bytes(out.path / "m.glb");
  // The fallback declares 1000000 bytes; a file under 1000 shows they were not written as zeros.
  EXPECT_LT(glb.size(), 1000u);
  const json packed = json_chunk(glb);
  EXPECT_EQ(packed["buffers"][0], json({{"byteLength", 64}}));
  EXPECT_EQ(packed["buffers"][1], doc["buffers"][1]);
  // Number 1 is kept because place 0 belongs to the chunk. The compressed data started at byte 8
  // of the first buffer, which lands at offset 0, so it stays at 8.
  EXPECT_EQ(packed["bufferViews"][0]["buffer"], 1);
  EXPECT_EQ(packed["bufferViews"][0]["extensions"]["EXT_meshopt_compression"]["buffer"], 0);
  EXPECT_EQ(packed["bufferViews"][0]["extensions"]["EXT_meshopt_compression"]["byteOffset"], 8);
}

// Here the conversion itself must fail, and the message must open with "read", the path and a
// colon, then hold the cause.
TEST(PackGltf, a_file_that_is_not_a_gltf_fails_with_the_file_and_the_cause) {
  test::ScratchFolder folder, out;
  struct Case {
    std::filesystem::path file;
    const char* cause;
  };
  // The explicit lengths 6 and 8 keep the zero bytes, at which a plain C string would end.
  // "missing.gltf" is named but not written.
  const Case cases[] = {
      {folder.write("words.gltf", "just some words"), "not glTF JSON"},
      {folder.write("utf16.gltf", std::string("\xff\xfe{\0}\0", 6)), "UTF-16"},
      {folder.write("binary.gltf", std::string("glTF\x02\0\0\0", 8)), "binary glTF"},
      {folder.write("old.gltf", R"({"asset":{"version":"1.0"}})"), "only glTF 2.0"},
      {folder.write("array.gltf", "[1,2,3]"), "no \"asset\""},
      {folder.path / "missing.gltf", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    ConversionFacts facts;
    const Status status = pack_gltf(c.file, out.path / "out.glb", facts, {});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().rfind("read " + c.file.string() + ": ", 0), 0u) << status.error();
    EXPECT_NE(status.error().find(c.cause), std::string::npos) << status.error();
  }
}

}  // namespace
}  // namespace qv
