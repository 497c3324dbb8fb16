/*
 * Runs the mesh converter on whole files and checks the .glb that comes back, not the converter's
 * inner steps. Tests go through convert, which writes into a scratch folder, reads the result back
 * and keeps it together with the status and facts. Some inputs are assimp's sample models, and
 * tests that depend on them skip when the folder is absent. The others are built here as text or
 * bytes, so they need nothing installed.
 */
#include "convert/mesh_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>
#include <type_traits>

#include <zlib.h>

#include "convert/gltf_read_back_test.h"

namespace qv {
namespace {

// Fails the build, not a test, if the signature of convert_mesh drifts from the Converter type.
static_assert(std::is_same_v<decltype(&convert_mesh), Converter>);

using nlohmann::json;

// assimp's own sample files (Debian's assimp-testmodels): real files from
// many writers, none made for this program.
std::filesystem::path sample_models() {
  if (const char* dir = std::getenv("QV_ASSIMP_MODELS")) return dir;
  return "/usr/share/assimp/models";
}

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself,
// ahead of the first use of a sample; in a helper it would leave only the helper. The caller's
// semicolon ends the statement.
#define REQUIRE_SAMPLES()                                                                                  \
  if (!std::filesystem::is_directory(sample_models()))                                                     \
  GTEST_SKIP() << "assimp's sample models are not installed (apt install assimp-testmodels, or set "       \
                  "QV_ASSIMP_MODELS)"

// glb is filled only when status is good, so a test must assert on status before it looks at glb.
// facts is filled by the converter in both cases.
struct Converted {
  Status status = Done{};
  ConversionFacts facts;
  test::ReadBack glb;
};

Converted convert(const std::filesystem::path& source, const test::ScratchFolder& out) {
  Converted result;
  // The output is named by stem alone, so "3MF/box.3mf" and "OBJ/box.obj" both write box.glb when
  // they share a scratch folder. That works because each result is read back before the next
  // conversion overwrites it.
  const std::filesystem::path glb = out.path / (source.stem().string() + ".glb");
  std::vector<std::string> steps;
  result.status = convert_mesh(source, glb, result.facts, [&](std::string_view step) { steps.emplace_back(step); });
  if (result.status) {
    result.glb = test::read_back(glb);
    // Also checks that progress was reported and that the first step names the same format as the
    // facts. This runs only after a success, since a source of unknown format fails before the
    // first step.
    EXPECT_EQ(steps.front(), "reading " + result.facts.format);
  }
  return result;
}

std::vector<std::string> node_names(const tinygltf::Model& model) {
  std::vector<std::string> names;
  for (const tinygltf::Node& node : model.nodes) names.push_back(node.name);
  return names;
}

// One sample file and what its conversion must report and measure. A NAN in size or min_y means
// that this number is not checked; format and unit still are.
struct FormatCase {
  const char* file;
  const char* format;
  const char* unit;
  double size[3];  // of the whole model in metres, +Y up
  double min_y;
};

// Sizes as the files' own numbers say with their unit and axes: the 3MF box
// is 10 x 20 x 30 mm with its 30 mm along +Z, so it stands 0.03 m tall; the
// STL spider is 6.23 x 8 x 3.30 mm lying along Y in its file; regr01.dae is a
// Z-up house in centimetres at a tenth scale, 16.2 units high.
const FormatCase FORMAT_CASES[] = {
    {"3MF/box.3mf", "3MF", "mm", {0.010, 0.030, 0.020}, 0},
    {"STL/Spider_binary.stl", "STL", "mm", {0.0062298, 0.0032987, 0.008}, -0.0016493},
    {"STL/Spider_ascii.stl", "STL", "mm", {0.0062298, 0.0032987, 0.008}, -0.0016493},
    {"STL/3DSMaxExport.STL", "STL", "mm", {NAN, NAN, NAN}, NAN},
    {"AMF/test1.amf", "AMF", "mm", {0.0015, 0.004, 0.001}, 0},
    {"AMF/test_with_mat.amf", "AMF", "inch", {NAN, NAN, NAN}, NAN},
    {"OBJ/box.obj", "OBJ", "m", {1, 1, 1}, -0.5},
    {"PLY/cube.ply", "PLY", "m", {1, 1, 1}, 0},
    {"PLY/cube_binary.ply", "PLY", "m", {1, 1, 1}, 0},
    {"OFF/Cube.off", "OFF", "m", {1, 1, 1}, -0.5},
    {"Collada/regr01.dae", "COLLADA", "cm", {0.0129001, 0.0162002, 0.0041998}, 0},
    {"Collada/duck.dae", "COLLADA", "cm", {1.654784, 1.540406, 1.152534}, 0.0992937},
    {"FBX/cubes_with_names.fbx", "FBX", "cm", {0.2093276, 0.2051326, 0.3277111}, -0.1451497},
    {"FBX/box.fbx", "FBX", "m", {NAN, NAN, NAN}, NAN},
};

TEST(ConvertMesh, every_format_reads_back_valid_in_metres_and_upright) {
  REQUIRE_SAMPLES();
  test::ScratchFolder out;
  for (const FormatCase& c : FORMAT_CASES) {
    SCOPED_TRACE(c.file);
    const Converted converted = convert(sample_models() / c.file, out);
    // The message is streamed only when the assertion fails, so error() is not asked of a good
    // status. A failure here ends the whole test, and the samples after it are not tried.
    ASSERT_TRUE(converted.status.ok()) << converted.status.error();
    EXPECT_EQ(converted.facts.format, c.format);
    EXPECT_EQ(converted.facts.source_unit, c.unit);
    const json& bounds = converted.glb.info["bounds"];
    for (int axis = 0; axis < 3; ++axis) {
      if (std::isnan(c.size[axis])) continue;
      // The tolerance is relative, one part in ten thousand: 3e-6 m for the 3MF box's height of
      // 0.03 m. A wrong unit or swapped unequal axes would miss by far more. min_y below uses a
      // fixed tolerance instead, as it is often 0.
      EXPECT_NEAR(bounds["size"][axis].get<double>(), c.size[axis], c.size[axis] * 1e-4) << "axis " << axis;
    }
    if (!std::isnan(c.min_y)) {
      EXPECT_NEAR(bounds["min"][1].get<double>(), c.min_y, 1e-6);
    }
  }
}

// A ZIP of stored parts, as a 3MF may be.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  // Writes the low `bytes` bytes of v, least significant first, as ZIP stores its numbers: le(zip,
  // 20, 2) appends 0x14 and then 0x00.
  auto le = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
  };
  std::string zip, directory;
  for (const auto& [name, data] : parts) {
    const std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    // The offset is taken before the local header is appended, because the directory entry has to
    // point at the header's first byte.
    const std::uint32_t offset = std::uint32_t(zip.size());
    zip += "PK\x03\x04";
    // The third field is method 0, stored, which is why both sizes written below are the plain
    // data size. The fields add up to the fixed 30 bytes of a local header, followed by the name
    // and the data; a field of the wrong width would shift everything behind it.
    le(zip, 20, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 4), le(zip, crc, 4);
    le(zip, std::uint32_t(data.size()), 4), le(zip, std::uint32_t(data.size()), 4), le(zip, std::uint32_t(name.size()), 2);
    le(zip, 0, 2);
    zip += name + data;
    directory += "PK\x01\x02";
    // The directory is built beside the parts and appended after the last of them. Each entry is
    // 46 fixed bytes and the name, and repeats the CRC and sizes of the local header; its last
    // field is the offset of that header.
    le(directory, 20, 2), le(directory, 20, 2), le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 4);
    le(directory, crc, 4), le(directory, std::uint32_t(data.size()), 4), le(directory, std::uint32_t(data.size()), 4);
    le(directory, std::uint32_t(name.size()), 2), le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 2);
    le(directory, 0, 2), le(directory, 0, 4), le(directory, offset, 4);
    directory += name;
  }
  // Must be read before the directory is appended, as this is where the directory will begin. The
  // end record then gives the number of parts twice, the directory's size, this offset and an
  // empty comment.
  const std::uint32_t directory_offset = std::uint32_t(zip.size());
  zip += directory + "PK\x05\x06";
  le(zip, 0, 2), le(zip, 0, 2), le(zip, std::uint32_t(parts.size()), 2), le(zip, std::uint32_t(parts.size()), 2);
  le(zip, std::uint32_t(directory.size()), 4), le(zip, directory_offset, 4), le(zip, 0, 2);
  return zip;
}

// assimp reads a 3MF's numbers but not the unit it names on its model.
TEST(ConvertMesh, a_3mf_in_inches_comes_out_in_metres) {
  test::ScratchFolder folder, out;
  std::string model = R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit="inch" xml:lang="en-US" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">
<resources><object id="1" type="model"><mesh><vertices>)";
  // The bits of i pick the corner: bit 0 gives x as 0 or 1, bit 1 gives y as 0 or 2, bit 2 gives z
  // as 0 or 3. Corner 5 is thus (1, 0, 3). Three different lengths let the size check below notice
  // swapped axes.
  for (int i = 0; i < 8; ++i) {
    model += "<vertex x=\"" + std::to_string(i & 1) + "\" y=\"" + std::to_string(2 * ((i >> 1) & 1)) + "\" z=\"" +
             std::to_string(3 * (i >> 2)) + "\"/>";
  }
  model += "</vertices><triangles>";
  // Two triangles for each of the six sides, as indices into the corners above.
  for (const char* t : {"0 2 1", "1 2 3", "4 5 6", "5 7 6", "0 1 4", "1 5 4", "2 6 3", "3 6 7", "0 4 2", "2 4 6",
                        "1 3 5", "3 7 5"}) {
    std::istringstream v(t);
    int a, b, c;
    v >> a >> b >> c;
    model += "<triangle v1=\"" + std::to_string(a) + "\" v2=\"" + std::to_string(b) + "\" v3=\"" + std::to_string(c) + "\"/>";
  }
  model += R"(</triangles></mesh></object></resources><build><item objectid="1"/></build></model>)";
  const std::string zip = stored_zip({
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>)"},
      {"3D/3dmodel.model", model},
  });
  // The unit has to be found in the same archive that assimp reads, so the ZIP must satisfy both
  // readers. With the unit missed, the block would come out as 1 x 2 x 3 mm.
  const Converted converted = convert(folder.write("block.3mf", zip), out);
  ASSERT_TRUE(converted.status.ok()) << converted.status.error();
  EXPECT_EQ(converted.facts.source_unit, "inch");
  // 1 x 2 x 3 inches, 3 of them up.
  const double expected[3] = {0.0254, 0.0762, 0.0508};
  // The source's +Z becomes +Y, so its 3 inches are expected on axis 1 (3 x 0.0254 = 0.0762) and
  // its 2 inches of y on axis 2.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(converted.glb.info["bounds"]["size"][axis].get<double>(), expected[axis], 1e-7) << "axis " << axis;
  }
}

TEST(ConvertMesh, names_of_the_parts_are_kept_and_a_made_up_root_is_named_after_the_file) {
  REQUIRE_SAMPLES();
  test::ScratchFolder out;
  const Converted fbx = convert(sample_models() / "FBX/cubes_with_names.fbx", out);
  ASSERT_TRUE(fbx.status.ok()) << fbx.status.error();
  const std::vector<std::string> fbx_names = node_names(fbx.glb.model);
  // The final "1" is written as \x31 because a hex escape runs on through every hex digit after
  // it: "\xb1" followed by a plain 1 would be read as one escape, too large for a char.
  for (const char* name : {"Cube2", "Cube3", "\xd0\x9a\xd1\x83\xd0\xb1\x31" /* Куб1 */}) {
    EXPECT_NE(std::find(fbx_names.begin(), fbx_names.end(), name), fbx_names.end()) << name;
  }
  // assimp's FBX reader can split a node's transform over helper nodes with this mark in their
  // names; none of them may reach the output.
  for (const std::string& name : fbx_names) EXPECT_EQ(name.find("$AssimpFbx$"), std::string::npos) << name;

  // An OBJ's groups, the empty ones among them (tinygltf would write those as null).
  const Converted obj = convert(sample_models() / "OBJ/regr01.obj", out);
  ASSERT_TRUE(obj.status.ok()) << obj.status.error();
  const std::vector<std::string> obj_names = node_names(obj.glb.model);
  for (const char* name : {"Base", "Site", "Door-01"}) {
    EXPECT_NE(std::find(obj_names.begin(), obj_names.end(), name), obj_names.end()) << name;
  }

  // Roots the readers named themselves: "<STL_BINARY>", FBX's "RootNode", "3MF".
  for (const char* file : {"STL/Spider_binary.stl", "FBX/cubes_with_names.fbx", "3MF/box.3mf"}) {
    const Converted converted = convert(sample_models() / file, out);
    ASSERT_TRUE(converted.status.ok()) << converted.status.error();
    const tinygltf::Model& model = converted.glb.model;
    // The first root of the first scene must carry the file's stem, for example "Spider_binary",
    // and not the name the reader gave it.
    EXPECT_EQ(model.nodes[std::size_t(model.scenes[0].nodes[0])].name, std::filesystem::path(file).stem().string());
  }
}

TEST(ConvertMesh, latin1_names_become_utf8_instead_of_invalid_json) {
  test::ScratchFolder folder, out;
  // 0xfc is "ü" in Latin-1 but is not valid on its own in UTF-8, where the letter is 0xc3 0xbc.
  // The material name has the same raw byte in the OBJ and the MTL, so the two still match when
  // assimp links them; the conversion to UTF-8 must come out the same for node and material names.
  const auto obj = folder.write("brush.obj",
                                "mtllib brush.mtl\no B\xfcrste\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Gr\xfcn\nf 1 2 3\n");
  folder.write("brush.mtl", "newmtl Gr\xfcn\nKd 0 0.5 0\n");
  const Converted converted = convert(obj, out);
  ASSERT_TRUE(converted.status.ok()) << converted.status.error();
  const std::vector<std::string> names = node_names(converted.glb.model);
  EXPECT_NE(std::find(names.begin(), names.end(), "B\xc3\xbcrste"), names.end());
  std::set<std::string> materials;
  for (const tinygltf::Material& m : converted.glb.model.materials) materials.insert(m.name);
  EXPECT_TRUE(materials.count("Gr\xc3\xbcn"));
}

// Returns the first match, or null. The pointer leads into the model's own list, so the model must
// outlive it.
const tinygltf::Material* material_named(const tinygltf::Model& model, const std::string& name) {
  for (const tinygltf::Material& m : model.materials) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

TEST(ConvertMesh, colours_are_kept_as_plastic_unless_the_file_says_metal) {
  REQUIRE_SAMPLES();
  test::ScratchFolder out;
  const Converted fbx = convert(sample_models() / "FBX/cubes_with_names.fbx", out);
  ASSERT_TRUE(fbx.status.ok()) << fbx.status.error();
  const tinygltf::Material* green = material_named(fbx.glb.model, "Mat_Green");
  const tinygltf::Material* red = material_named(fbx.glb.model, "Mat_Red");
  // Stops here when either name is missing, because both pointers are followed below.
  ASSERT_TRUE(green && red);
  EXPECT_NEAR(green->pbrMetallicRoughness.baseColorFactor[0], 0, 1e-6);
  EXPECT_NEAR(green->pbrMetallicRoughness.baseColorFactor[1], 0.8, 1e-6);
  EXPECT_NEAR(red->pbrMetallicRoughness.baseColorFactor[0], 0.8, 1e-6);
  // glTF takes both factors as 1 when they are left out, which is rough metal. These checks
  // therefore show that the converter wrote values of its own for a file that says nothing of
  // metal.
  EXPECT_EQ(green->pbrMetallicRoughness.metallicFactor, 0);
  EXPECT_EQ(green->pbrMetallicRoughness.roughnessFactor, 0.5);

  const Converted obj = convert(sample_models() / "OBJ/regr01.obj", out);
  ASSERT_TRUE(obj.status.ok()) << obj.status.error();
  // Materials are searched by colour, not by name, and one match within 1e-6 in all three channels
  // is enough.
  bool seen = false;  // regr01.mtl: "Kd 0.8 0.6 0.4"
  for (const tinygltf::Material& m : obj.glb.model.materials) {
    const auto& c = m.pbrMetallicRoughness.baseColorFactor;
    seen |= std::abs(c[0] - 0.8) < 1e-6 && std::abs(c[1] - 0.6) < 1e-6 && std::abs(c[2] - 0.4) < 1e-6;
  }
  EXPECT_TRUE(seen);

  // Colours carried by the vertices show as they are, not dimmed by a grey default.
  const Converted ply = convert(sample_models() / "PLY/float-color.ply", out);
  ASSERT_TRUE(ply.status.ok()) << ply.status.error();
  const tinygltf::Primitive& primitive = ply.glb.model.meshes.at(0).primitives.at(0);
  EXPECT_TRUE(primitive.attributes.count("COLOR_0"));
  const auto& base = ply.glb.model.materials.at(std::size_t(primitive.material)).pbrMetallicRoughness.baseColorFactor;
  // A glTF viewer multiplies COLOR_0 by the base colour, so any factor but 1 would change what the
  // vertices say: with 0.6, a white vertex would show as 0.6 grey.
  EXPECT_EQ(base, (std::vector<double>{1, 1, 1, 1}));
}

TEST(ConvertMesh, textures_beside_the_file_or_inside_it_are_packed_into_the_glb) {
  REQUIRE_SAMPLES();
  test::ScratchFolder out;
  struct Case {
    const char* file;
    std::size_t images;
    const char* mime;
  };
  // spider.mtl names its JPEGs with Windows separators: ".\SpiderTex.jpg";
  // the FBX files carry a PNG inside.
  for (const Case& c : {Case{"OBJ/spider.obj", 5, "image/jpeg"}, Case{"FBX/embedded_ascii/box.FBX", 1, "image/png"},
                        Case{"FBX/embedded_ascii/box_embedded_texture_fragmented.fbx", 1, "image/png"}}) {
    SCOPED_TRACE(c.file);
    const Converted converted = convert(sample_models() / c.file, out);
    ASSERT_TRUE(converted.status.ok()) << converted.status.error();
    // Compared with an empty list instead of calling empty(), so that a failure prints the
    // problems themselves.
    EXPECT_EQ(converted.facts.problems, std::vector<std::string>{});
    const tinygltf::Model& model = converted.glb.model;
    ASSERT_EQ(model.images.size(), c.images);
    for (const tinygltf::Image& image : model.images) {
      // An image inside the .glb has a buffer view and no URI; a URI would mean that the model
      // still depends on a file beside it.
      EXPECT_EQ(image.uri, "");
      EXPECT_EQ(image.mimeType, c.mime);
      EXPECT_GE(image.bufferView, 0);
    }
    // A set, so that materials sharing a texture count once. Equal numbers show that no image was
    // packed without a material using it.
    std::set<int> used;  // every image is some material's colour
    for (const tinygltf::Material& m : model.materials) {
      if (m.pbrMetallicRoughness.baseColorTexture.index >= 0) used.insert(m.pbrMetallicRoughness.baseColorTexture.index);
    }
    EXPECT_EQ(used.size(), c.images);
  }
}

TEST(ConvertMesh, a_model_reads_nothing_outside_its_folder) {
  test::ScratchFolder root, out;
  // The length is given because the bytes contain zeros; built from the pointer alone, the string
  // would end at the first of them.
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00"
      "\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xff\xff\x3f\x00\x05\xfe\x02\xfe\x0d"
      "\xef\x46\xb8\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      69);
  root.write("secret.png", png);
  root.write("secret.mtl", "newmtl red\nKd 1 0 0\n");
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  // The material library is named by a path that climbs out of the model folder. The file exists
  // and would make the triangle red, so a missing red below means that it was not read, not that
  // it was not there.
  const auto far_mtl = root.write("model/far.obj", "mtllib ../secret.mtl\nusemtl red\n" + triangle);
  // near.mtl itself lies beside the model and may be read. Its two textures leave the folder in
  // different ways: one by "..", the other through a link that lies inside the folder by name and
  // leads outside, which the text of the path does not show.
  root.write("model/near.mtl", "newmtl near\nKd 0 0 1\nmap_Kd ../secret.png\nnewmtl linked\nmap_Kd link.png\n");
  std::filesystem::create_symlink(root.path / "secret.png", root.path / "model/link.png");
  // One triangle for each material, so both textures belong to materials in use. The second has
  // its corners in the opposite order.
  const auto near_mtl =
      root.write("model/near.obj", "mtllib near.mtl\nusemtl near\n" + triangle + "usemtl linked\nf 1 3 2\n");

  const Converted far = convert(far_mtl, out);
  // A library that is refused does not fail the conversion; the geometry still comes through, only
  // without that material's colour.
  ASSERT_TRUE(far.status.ok()) << far.status.error();
  for (const tinygltf::Material& m : far.glb.model.materials) {
    EXPECT_NE(m.pbrMetallicRoughness.baseColorFactor, (std::vector<double>{1, 0, 0, 1})) << m.name;
  }

  const Converted near = convert(near_mtl, out);
  ASSERT_TRUE(near.status.ok()) << near.status.error();
  EXPECT_TRUE(near.glb.model.images.empty());
  // Asserted, not expected, as the two lines below index into the list. Their order is that of the
  // materials in near.mtl.
  ASSERT_EQ(near.facts.problems.size(), 2u);
  EXPECT_NE(near.facts.problems[0].find("leads out of the model's folder"), std::string::npos) << near.facts.problems[0];
  EXPECT_NE(near.facts.problems[1].find("link"), std::string::npos) << near.facts.problems[1];
}

TEST(ConvertMesh, points_and_lines_stay_points_and_lines) {
  REQUIRE_SAMPLES();
  test::ScratchFolder out;
  struct Case {
    const char* file;
    int mode;
  };
  for (const Case& c : {Case{"PLY/points.ply", TINYGLTF_MODE_POINTS}, Case{"OBJ/point_cloud.obj", TINYGLTF_MODE_POINTS},
                        Case{"OBJ/testline.obj", TINYGLTF_MODE_LINE}}) {
    SCOPED_TRACE(c.file);
    const Converted converted = convert(sample_models() / c.file, out);
    ASSERT_TRUE(converted.status.ok()) << converted.status.error();
    // The modes of all primitives are gathered and compared as a whole, so a stray triangle
    // primitive beside the points fails as surely as missing points.
    std::set<int> modes;
    for (const tinygltf::Mesh& mesh : converted.glb.model.meshes) {
      for (const tinygltf::Primitive& p : mesh.primitives) modes.insert(p.mode);
    }
    EXPECT_EQ(modes, std::set<int>{c.mode});
  }
}

// A 10 mm cube as STL writers often leave it: every normal zero, every
// corner written once per triangle.
std::string cube_stl_with_zero_normals() {
  const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // Each side lists its corners counter-clockwise as seen from outside. With the facet normals all
  // zero, this order is the only thing in the file that tells outside from inside.
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  std::string stl = "solid cube\n";
  for (const auto& q : quads) {
    // Splits the side along the diagonal from its first to its third corner, keeping the turning
    // direction: {0, 3, 2, 1} becomes 0 3 2 and 0 2 1.
    const int halves[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const int* tri : halves) {
      stl += "facet normal 0 0 0\nouter loop\n";
      for (int k = 0; k < 3; ++k) {
        const int* c = corners[tri[k]];
        stl += "vertex " + std::to_string(10 * c[0]) + " " + std::to_string(10 * c[1]) + " " + std::to_string(10 * c[2]) + "\n";
      }
      stl += "endloop\nendfacet\n";
    }
  }
  return stl + "endsolid cube\n";
}

TEST(ConvertMesh, zero_normals_are_made_anew_with_sharp_edges_and_shared_corners) {
  test::ScratchFolder folder, out;
  const Converted converted = convert(folder.write("cube.stl", cube_stl_with_zero_normals()), out);
  ASSERT_TRUE(converted.status.ok()) << converted.status.error();
  // Four corners a side: each face keeps its own normal at the edges, and
  // the two triangles of a side share theirs.
  EXPECT_EQ(converted.glb.info["vertices"], 24);
  // The file writes 12 x 3 = 36 corners. Merged by position alone they would be 8, and unmerged
  // 36; 24 comes only from merging corners that agree in position and normal, 4 on each of 6
  // sides.
  EXPECT_EQ(converted.glb.info["triangles"], 12);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(converted.glb.info["bounds"]["size"][axis].get<double>(), 0.01, 1e-8);
  const tinygltf::Model& model = converted.glb.model;
  const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
  ASSERT_TRUE(primitive.attributes.count("NORMAL"));
  const tinygltf::Accessor& accessor = model.accessors[std::size_t(primitive.attributes.at("NORMAL"))];
  const tinygltf::BufferView& view = model.bufferViews[std::size_t(accessor.bufferView)];
  // The view's offset counts from the start of the buffer and the accessor's from the start of the
  // view, so both are added. The reading below expects three floats a vertex, packed without gaps,
  // in the first buffer.
  const float* n = reinterpret_cast<const float*>(model.buffers[0].data.data() + view.byteOffset + accessor.byteOffset);
  for (std::size_t v = 0; v < accessor.count; ++v) {
    // On an axis-aligned cube a face normal has one component of 1 or -1 and two zeros. A normal
    // averaged over the three sides meeting at a corner would have about 0.577 in each, and fail.
    const float largest = std::max({std::abs(n[3 * v]), std::abs(n[3 * v + 1]), std::abs(n[3 * v + 2])});
    EXPECT_NEAR(largest, 1, 1e-6) << "vertex " << v << " is not square to its face";
  }
}

// assimp's later steps read past their arrays for such a face.
TEST(ConvertMesh, a_face_naming_a_vertex_that_does_not_exist_is_dropped_with_a_problem) {
  test::ScratchFolder folder, out;
  // The file has vertices 0 to 2. The first face uses just those, while the second names vertex 9;
  // one triangle must survive and one be reported.
  const auto ply = folder.write("damaged.ply",
                                "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
                                "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 2 9\n");
  const Converted converted = convert(ply, out);
  ASSERT_TRUE(converted.status.ok()) << converted.status.error();
  EXPECT_EQ(converted.glb.info["triangles"], 1);
  EXPECT_EQ(converted.facts.problems,
            std::vector<std::string>{"faces naming vertices that do not exist were dropped: 1"});
}

TEST(ConvertMesh, bad_input_fails_with_the_file_and_the_cause) {
  test::ScratchFolder folder, out;
  std::string noise(4096, '\0');
  unsigned seed = 12345;
  // A generator with a fixed seed, so each run tests the same bytes. The unsigned arithmetic wraps
  // around by definition, and the shift takes higher bits because the lowest ones of such a
  // generator repeat after a few steps.
  for (char& c : noise) c = char((seed = seed * 1103515245 + 12345) >> 16);
  struct Case {
    std::filesystem::path file;
    const char* cause;
  };
  std::vector<Case> cases = {
      {folder.write("words.stl", "just some words\nin a text file\n"), "not an STL file"},
      {folder.write("empty.obj", ""), "the file is empty"},
      {folder.write("comments.obj", "# an OBJ of nothing but a comment, long enough to be read at all\n"),
       "no geometry"},
      {folder.write("noise.stl", noise), "not an STL file"},
      {folder.write("noise.obj", noise), ""},
      {folder.write("noise.ply", noise), ""},
      {folder.write("noise.3mf", noise), "not a 3MF file"},
      {folder.write("noise.dae", noise), ""},
      {folder.write("noise.fbx", noise), ""},
      {folder.write("noise.off", noise), ""},
      {folder.write("noise.amf", noise), ""},
      // assimp's PLY reader would never return from this one.
      {folder.write("open.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_headdr\n"),
       "its header does not end"},
  };
  // The UTF-16 samples are added only where they are installed. The test is not skipped without
  // them, since its other cases bring their own files.
  if (std::filesystem::is_directory(sample_models())) {
    cases.push_back({sample_models() / "OBJ/box_UTF16BE.obj", "UTF-16"});
    cases.push_back({sample_models() / "Collada/cube_UTF16LE.dae", "UTF-16"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    const Converted converted = convert(c.file, out);
    // error() is read below, so a conversion that unexpectedly succeeds must stop the test here.
    ASSERT_FALSE(converted.status.ok());
    // rfind with position 0 can match only at the very start, so the message must begin with "read
    // ", the full path and a colon, not merely contain them.
    EXPECT_EQ(converted.status.error().rfind("read " + c.file.string() + ": ", 0), 0u) << converted.status.error();
    EXPECT_NE(converted.status.error().find(c.cause), std::string::npos) << converted.status.error();
  }
}

}  // namespace
}  // namespace qv
