// `qorin-vistel info`: the project's samples, fixtures built here to show one
// fact each, and broken files that must end in a clear error, never a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <functional>

#include "platform/process.h"
#include "glb_fixture.h"
#include "support.h"

namespace qv::test {
namespace {

using nlohmann::json;

// The path points at the sample inside the source tree, so cases that use it run the program on
// the project's own file; fixtures are written to a temporary directory instead.
std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// With `times` at zero or below the loop body is skipped and the result is empty. The deep-nesting
// cases call it with 100000 to open and close the same number of levels.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}


// Three float VEC3 elements take 3 × 12 = 36 bytes, the length `mesh_model` declares. The min and
// max here differ on purpose from the box of `kTriangle`, which is (-1, 0, 0) to (1, 5, 3). An
// expected max of (1, 2, 3) therefore shows that the report took the accessor's word, and (1, 5,
// 3) that it read the vertices.
const std::string kPosition =
    R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,2,3]})";
// Without min and max the bounds can come only from the vertex bytes, which is why the cases with
// NaN and infinite coordinates are built on this accessor.
const std::string kPositionWithoutBox = R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"})";
const std::string kOneNode = R"([{"mesh":0}])";
// The last vertex lies outside the box that `kPosition` declares, in x (-1 is below 0) and in y (5
// is above 2). Changing these numbers changes the expected bounds in many cases below.
const std::string kTriangle = float_bytes({0, 0, 0, 1, 2, 3, -1, 5, 0.5f});

// A model of one mesh over a 36-byte buffer: `top` gives the scene, nodes and
// anything else; `position` is the POSITION accessor's JSON.
std::string mesh_model(const std::string& top, const std::string& position = kPosition,
                       const std::string& bin = kTriangle) {
  // The JSON is joined as text: `top` goes between two commas, so it must be one or more complete
  // members with no comma at either end. The buffer and its view are fixed at 36 bytes, so a `bin`
  // passed in place of the default should hold nine floats. The primitive has no indices, so its
  // three vertices make one triangle.
  return glb_container(R"({"asset":{"version":"2.0","generator":"fixture"},)" + top +
                 R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                 R"("buffers":[{"byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
                 R"("accessors":[)" + position + "]}",
             bin);
}

// One triangle: three positions, one scene that opens with node 0, `rest`
// adds members to the top level.
std::string triangle_glb(const std::string& nodes, const std::string& position, const std::string& rest = "") {
  // `rest` is appended straight after the node array, so when it is not empty it must begin with
  // its own comma. The binary data stays `kTriangle`; only the accessor that describes it can be
  // changed here.
  return mesh_model(R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":)" + nodes + rest, position);
}

// A scaled, moved parent over a child turned a quarter about Z.
const std::string kHierarchy =
    R"([{"children":[1],"scale":[2,2,2],"translation":[10,0,0]},)"
    R"({"mesh":0,"rotation":[0,0,0.7071067811865476,0.7071067811865476]}])";

// The text begins with a comma so that it can be passed as the `rest` of `triangle_glb`. The
// extension is listed under both members because glTF wants a required extension to be listed as
// used too.
std::string required(const std::string& extension) {
  return R"(,"extensionsUsed":[")" + extension + R"("],"extensionsRequired":[")" + extension + R"("])";
}

// The buffer and its one view both span all of `bin`, so an image that names bufferView 0 gets
// every byte of it. Texture 0 points at image 0, which makes the image appear as `/textures/0` in
// the report. There is no mesh and no scene.
std::string one_image(const std::string& image, const std::string& bin) {
  return glb_container(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                 R"(}],"bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(bin.size()) +
                 R"(}],"images":[)" + image + R"(],"textures":[{"source":0}]})",
             bin);
}

// Builds the first 29 bytes of a PNG and stops there: no checksum and no pixel data follow. A size
// reported for such an image must therefore come from the header fields and not from decoding the
// picture.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  // The explicit length 16 is needed because the text holds zero bytes, at which a plain C string
  // would end. It covers the 8-byte signature, the chunk length 13 in four bytes, and the chunk
  // type IHDR.
  std::string out("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  for (std::uint32_t v : {width, height}) {
    // PNG stores integers with the high byte first, so the shifts run from 24 down to 0. A width
    // of 4096 (0x1000) becomes the bytes 00 00 10 00.
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
  }
  // Bit depth 8, colour type 6 (RGBA), then zero for compression, filter and interlace complete
  // the 13 bytes of IHDR. The length 5 keeps the zero bytes in the string.
  return out + std::string("\x08\x06\0\0\0", 5);
}

// Equal, numbers within a rounding error of the transforms.
bool near(const json& got, const json& want) {
  // Both sides are compared as doubles, so 2 matches 2.0. The tolerance is absolute up to a
  // magnitude of 1 and relative above it: a wanted 0 accepts up to 1e-9, a wanted 1524 about
  // 1.5e-6, so a count that is off by one still fails.
  if (got.is_number() && want.is_number()) {
    return std::abs(got.get<double>() - want.get<double>()) <= 1e-9 * std::max(1.0, std::abs(want.get<double>()));
  }
  // Arrays are compared element by element so that the tolerance reaches each coordinate. Arrays
  // of different sizes skip this branch and fail in the exact comparison at the end.
  if (got.is_array() && want.is_array() && got.size() == want.size()) {
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (!near(got[i], want[i])) return false;
    }
    return true;
  }
  // Strings, booleans, null, objects and values of different kinds must match exactly. An expected
  // null is thus not met by 0 or by an empty array.
  return got == want;
}

// In `expected`, nlohmann::json turns a braced list of pairs that each start with a string into an
// object. That is why the test loop can walk it with `items()` and get a JSON pointer and the
// wanted value for each entry.
struct Good {
  std::string name;
  std::string file;       // a sample's name, or a fixture written under this name
  std::string contents;   // empty: the sample itself
  json expected;          // members the JSON report must hold, compared by pointer
};

// In the instanced case nodes 1 and 2 draw the mesh and node 3 is in no scene, so 3 vertices are
// drawn twice, giving 6, and the copy moved by 10 puts the largest x at 1 + 10 = 11. In the Draco
// case 36 indices make 12 triangles although accessor 0 has no buffer view. In the meshopt case
// normalized 16-bit values are divided by 32767, so 16384 becomes 16384 / 32767.
TEST(Info, reports_the_facts_of_each_model_and_drawing) {
  TempDir dir;
  // For `kHierarchy` the quarter turn maps (x, y, z) to (-y, x, z), and the parent then doubles it
  // and adds 10 to x. Vertex (1, 2, 3) becomes (-2, 1, 3) and then (6, 2, 6); (-1, 5, 0.5) becomes
  // (-5, -1, 0.5) and then (0, -2, 1); the origin lands on (10, 0, 0). Together they span (0, -2,
  // 0) to (10, 2, 6). Applying the child's turn after the parent's transform would give another
  // box.
  const std::vector<Good> cases = {
      {"a box moved by its node", "box.glb", "",
       {{"/kind", "glb"}, {"/generator", "qorin-vistel make-models"}, {"/vertices", 24}, {"/triangles", 12},
        {"/bounds/min", {0, 1.5, 2.75}}, {"/bounds/max", {2, 2.5, 3.25}}, {"/bounds/size", {2, 1, 0.5}},
        {"/offline", true}, {"/fileBytes", 1524}}},
      {"a board with a PNG texture", "textured.glb", "",
       {{"/textures/0/mimeType", "image/png"}, {"/textures/0/width", 320}, {"/textures/0/height", 192},
        {"/textures/0/bytes", 1068}, {"/materials", 2}, {"/primitives", 2}}},
      {"many parts", "many-parts.glb", "", {{"/nodes", 402}, {"/meshes", 401}, {"/scenes", 1}}},
      {"node transforms compose parent over child", "hierarchy.glb", triangle_glb(kHierarchy, kPosition),
       {{"/bounds/min", {0, -2, 0}}, {"/bounds/max", {10, 2, 6}}, {"/triangles", 1}, {"/vertices", 3}}},
      // Turned 45° about Z, the corners of the accessor's own box (±1, ±1)
      // would reach x = ±1.414; the vertices themselves all land on x = 0.
      {"a turned node: the box of its turned vertices", "turned.glb",
       mesh_model(R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"rotation":[0,0,0.3826834323650898,0.9238795325112867]}])",
                  R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[-1,-1,0],"max":[1,1,1]})",
                  float_bytes({1, 1, 0, -1, -1, 0, 0, 0, 1})),
       {{"/bounds/min", {0, -std::sqrt(2.0), 0}}, {"/bounds/max", {0, std::sqrt(2.0), 1}},
        {"/bounds/size", {0, 2 * std::sqrt(2.0), 1}}}},
      {"a mesh drawn by two nodes of the scene counts twice drawn", "instanced.glb",
       triangle_glb(R"([{"children":[1,2]},{"mesh":0},{"mesh":0,"translation":[10,0,0]},{"mesh":0}])", kPosition),
       {{"/vertices", 3}, {"/triangles", 1}, {"/drawnVertices", 6}, {"/drawnTriangles", 2},
        {"/bounds/max", {11, 5, 3}}, {"/problems", json::array()}}},
      {"positions without min and max are read", "nobox.glb", triangle_glb(kOneNode, kPositionWithoutBox),
       {{"/bounds/min", {-1, 0, 0}}, {"/bounds/max", {1, 5, 3}}}},
      {"Draco and meshopt show offline", "draco.glb",
       triangle_glb(kOneNode, kPosition,
                    R"(,"extensionsUsed":["KHR_draco_mesh_compression","EXT_meshopt_compression"],)"
                    R"("extensionsRequired":["KHR_draco_mesh_compression","EXT_meshopt_compression"])"),
       {{"/offline", true}, {"/extensionsRequired/0", "KHR_draco_mesh_compression"}}},
      {"KTX2 textures show offline with the transcoder the program carries", "ktx2.glb",
       triangle_glb(kOneNode, kPosition, required("KHR_texture_basisu")),
       {{"/offline", true}, {"/offlineProblems", json::array()}, {"/extensionsRequired/0", "KHR_texture_basisu"}}},
      {"KTX2 textures with a PNG fallback show offline too", "ktx2-fallback.glb",
       triangle_glb(kOneNode, kPosition, R"(,"extensionsUsed":["KHR_texture_basisu","ACME_optional"])"),
       {{"/offline", true}, {"/offlineProblems", json::array()}}},
      {"an unknown required extension", "odd.glb", triangle_glb(kOneNode, kPosition, required("ACME_magic")),
       {{"/offline", false}}},
      {"an image beside the model is named, not read", "outside-image.glb",
       one_image(R"({"uri":"/etc/passwd"})", "xxxx"),
       {{"/textures/0/external", true}, {"/offline", false},
        {"/offlineProblems", {"image refers to outside file /etc/passwd"}}}},
      {"an image view past its buffer has no size", "short-image.glb",
       glb_container(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":8}],)"
           R"("bufferViews":[{"buffer":0,"byteOffset":4,"byteLength":4000}],)"
           R"("images":[{"bufferView":0,"mimeType":"image/png"}],"textures":[{"source":0}]})",
           "12345678"),
       {{"/textures/0/width", nullptr}, {"/textures/0/bytes", 0}}},
      {"a texture size from a PNG header alone", "png.glb",
       one_image(R"({"bufferView":0,"mimeType":"image/png"})", png_header(4096, 2048)),
       {{"/textures/0/width", 4096}, {"/textures/0/height", 2048}}},
      {"Draco indices that live only in the compressed data", "draco-indices.glb",
       glb_container(R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":1},"indices":0,"extensions":)"
           R"({"KHR_draco_mesh_compression":{"bufferView":0,"attributes":{"POSITION":0}}}}]}],)"
           R"("accessors":[{"componentType":5123,"count":36,"type":"SCALAR"},)"
           R"({"componentType":5126,"count":24,"type":"VEC3","min":[0,0,0],"max":[1,1,1]}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":4}],"buffers":[{"byteLength":4}],)"
           R"("extensionsUsed":["KHR_draco_mesh_compression"],"extensionsRequired":["KHR_draco_mesh_compression"]})",
           "dddd"),
       {{"/triangles", 12}, {"/vertices", 24}, {"/bounds/max", {1, 1, 1}}, {"/offline", true}}},
      {"a meshopt fallback buffer and quantized positions", "meshopt.glb",
       glb_container(R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5122,"normalized":true,"count":3,"type":"VEC3",)"
           R"("min":[-32767,0,0],"max":[32767,32767,16384]}],)"
           R"("bufferViews":[{"buffer":1,"byteLength":24,"byteStride":8,"extensions":{"EXT_meshopt_compression":)"
           R"({"buffer":0,"byteLength":4,"byteStride":8,"count":3,"mode":"ATTRIBUTES"}}}],)"
           R"("buffers":[{"byteLength":4},{"byteLength":5000,"extensions":{"EXT_meshopt_compression":{"fallback":true}}}],)"
           R"("extensionsUsed":["EXT_meshopt_compression","KHR_mesh_quantization"],)"
           R"("extensionsRequired":["EXT_meshopt_compression","KHR_mesh_quantization"]})",
           "mmmm"),
       {{"/bounds/min", {-1, 0, 0}}, {"/bounds/max", {1, 1, 16384.0 / 32767}}, {"/offline", true}}},
      {"no meshes, no bounds", "empty.glb", glb_container(R"({"asset":{"version":"2.0"}})"),
       {{"/bounds", nullptr}, {"/vertices", 0}, {"/generator", ""}}},
      {"the sample drawing", "sensor-board.svg", "",
       {{"/kind", "svg"}, {"/width", 70}, {"/height", 48}, {"/widthAttribute", "70mm"},
        {"/viewBox", "-10 -9 70 48"}, {"/sizeLine", "70 × 48 (intrinsic units)"}, {"/elements", 64}}},
      {"units are dropped", "a4.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="210mm" height="297mm"/>)",
       {{"/width", 210}, {"/height", 297}, {"/sizeLine", "210 × 297 (intrinsic units)"}, {"/elements", 1}}},
      {"the viewBox sizes a drawing without attributes", "vb.svg",
       R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0,0 800 600"><g><rect/></g></svg>)",
       {{"/width", 800}, {"/height", 600}, {"/widthAttribute", nullptr}, {"/elements", 3}}},
      {"a zero width falls back to the viewBox", "zero.svg",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="100%" viewBox="0 0 40 30"/>)",
       {{"/width", 40}, {"/height", 100}}},
      {"nothing to size by", "unsized.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="auto" viewBox="0 0 -5"/>)",
       {{"/width", nullptr}, {"/height", nullptr}, {"/sizeLine", "size unknown — using viewBox or 100%"}}},
      {"a drawing nested a hundred thousand deep", "deep.svg",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="5">)" + repeat("<g>", 100000) +
           repeat("</g>", 100000) + "</svg>",
       {{"/elements", 100001}, {"/width", 5}}},
      {"the first svg element sizes the drawing", "nested.svg",
       R"(<?xml version="1.0"?><!-- a --><svg xmlns="http://www.w3.org/2000/svg" width="12.5in">)"
       R"(<svg width="99" height="99"/></svg>)",
       {{"/width", 12.5}, {"/height", nullptr}, {"/elements", 2}}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = sample(c.file);
    // Empty `contents` selects the sample, so this table cannot describe an empty file; `Bad` uses
    // an optional for that reason.
    if (!c.contents.empty()) {
      path = (dir.path / c.file).string();
      write_text(path, c.contents);
    }
    const Finished run = run_program({"info", path, "--json"});
    // A failed ASSERT leaves the whole test, so the cases after it do not run. It has to stop
    // here, since the lines below rely on the output of a successful run.
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.back(), '\n');
    // The first line feed must also be the last character, so the JSON report cannot be spread
    // over several lines.
    ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
    const json report = json::parse(run.out);
    // The report repeats the path exactly as it was given on the command line.
    EXPECT_EQ(report["file"], path);
    for (const auto& [pointer, value] : c.expected.items()) {
      // A pointer that leads nowhere yields the text "(missing)" and does not throw. That keeps an
      // absent member apart from one that is present and null: an expected null fails if the
      // member was left out.
      const json got = report.value(json::json_pointer(pointer), json("(missing)"));
      EXPECT_TRUE(near(got, value)) << pointer << ": " << got << " is not " << value;
    }
  }
}

// The default object type of nlohmann::json keeps its keys sorted, so the names come out in
// alphabetical order and the lists here must be written that way. Comparing whole vectors means
// that an added, removed or renamed member fails the test, not only a missing one.
TEST(Info, members_of_the_json_report_are_a_stable_set) {
  const json model = json::parse(run_program({"info", sample("box.glb"), "--json"}).out);
  std::vector<std::string> names;
  for (const auto& [name, value] : model.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "animations", "bounds", "drawnTriangles", "drawnVertices", "extensionsRequired",
                       "extensionsUsed", "file", "fileBytes", "generator", "kind", "materials", "meshes", "nodes",
                       "offline", "offlineProblems", "primitives", "problems", "scenes", "textures", "triangles",
                       "version", "vertices"}));
  const json drawing = json::parse(run_program({"info", sample("sensor-board.svg"), "--json"}).out);
  // The vector is reused, so the model's names must go before the drawing's are collected.
  names.clear();
  for (const auto& [name, value] : drawing.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"elements", "file", "fileBytes", "height", "heightAttribute",
                                             "kind", "sizeLine", "viewBox", "width", "widthAttribute"}));
}

// Each expected piece holds the label, its padding and the closing line feed, so a change in
// column width or extra text after the value fails too. The order of the lines is not checked. The
// sizes in brackets are divided by 1024: 3792 / 1024 is 3.70, printed as 3.7 KiB, and 1068 / 1024
// is 1.04, printed as 1.0 KiB.
TEST(Info, text_report_names_every_fact_on_its_own_line) {
  const Finished model = run_program({"info", sample("textured.glb")});
  ASSERT_EQ(model.status, 0) << model.err;
  for (const char* expected :
       {"file size:           3,792 bytes (3.7 KiB)\n", "generator:           qorin-vistel make-models\n",
        "vertices:            24\n", "textures:            1\n  #0 image/png 320 × 192, 1,068 bytes (1.0 KiB)\n",
        "drawn triangles:     12 (a mesh counts once per node drawing it)\n",
        "bounds min:          (-0.025, 0, -0.015)\n", "size:                0.05 × 0.0016 × 0.03\n",
        "frame:               the file's own axes (glTF: +Y is up), not turned as the viewer may turn them\n",
        "extensions required: none\n", "offline:             yes: the viewer needs nothing from another host\n",
        "problems:            none\n"}) {
    EXPECT_NE(model.out.find(expected), std::string::npos) << expected << "\nin:\n" << model.out;
  }
  const Finished drawing = run_program({"info", sample("sensor-board.svg")});
  EXPECT_NE(drawing.out.find("info line:           70 × 48 (intrinsic units)\n"), std::string::npos)
      << drawing.out;
}

// A file's name and what the file says of itself reached the terminal raw:
// a title change, a recolour, a forged line.
TEST(Info, text_report_prints_names_and_texts_from_the_file_inert) {
  TempDir dir;
  // The name holds a real escape byte and a real bell byte, since C++ resolves these escapes when
  // the literal is compiled.
  const fs::path file = dir.path / "m\x1b]0;pwned\x07.glb";
  // In this raw string the backslashes reach the JSON text, and the JSON parser turns them into
  // control characters. The generator therefore holds a true line feed followed by text shaped
  // like a line of the report.
  write_text(file, glb_container(R"({"asset":{"version":"2.0","generator":"evil\u001b[2J\nproblems:            none"},)"
                                 R"("extensionsRequired":["EXT_\u001b[31m"],"extensionsUsed":["EXT_\u001b[31m"]})"));
  const Finished run = run_program({"info", file.string()});
  // The search covers the whole output, so a raw control byte on a line other than the expected
  // ones is caught as well.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
  // An escape byte must show as the four visible characters \x1b, and the rest of the name stays
  // as it is.
  EXPECT_NE(run.out.find("file:                " + (dir.path / "m\\x1b]0;pwned\\x07.glb").string() + "\n"), std::string::npos)
      << run.out;
  // The line feed must come out as a backslash and an n, which keeps the imitation "problems:"
  // text on the generator's own line.
  EXPECT_NE(run.out.find("generator:           evil\\x1b[2J\\nproblems:            none\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("EXT_\\x1b[31m"), std::string::npos) << run.out;
}

// A model a million metres from the origin and two across: six digits
// would print its min and max alike.
TEST(Info, far_away_bounds_keep_the_digits_that_tell_min_from_max) {
  TempDir dir;
  const std::string path = (dir.path / "far.glb").string();
  // The vertex box (-1, 0, 0) to (1, 5, 3) is moved by (1000000, 0, -2000000). That gives x from
  // 999999 to 1000001 and z from -2000000 to -1999997, while the size stays 2 × 5 × 3.
  write_text(path, triangle_glb(R"([{"mesh":0,"translation":[1000000,0,-2000000]}])", kPosition));
  const Finished run = run_program({"info", path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("bounds min:          (999999, 0, -2000000)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("bounds max:          (1000001, 5, -1999997)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("size:                2 × 5 × 3\n"), std::string::npos) << run.out;
}

// These files can still be reported on, so both severities expect a complete report on standard
// output. That is the difference from `Bad`, where nothing but the error line is printed.
struct Flawed {
  std::string name;
  std::string contents;
  std::string severity;  // "error": status 1 after the report; "warning": status 0
  std::string message;   // what the problem says, in part
  json expected;         // more members the JSON report must hold
};

// The three indices follow the 36 bytes of positions, so the second buffer view starts at byte 36,
// is 6 bytes long, and the buffer ends at 42. The count of 3 is fixed, so one call describes one
// triangle.
std::string index_glb(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
  std::string indices(6, '\0');
  const std::uint16_t values[] = {a, b, c};
  // The values are copied in the machine's own byte order, and glTF data is little-endian. The
  // string was sized to 6 bytes beforehand, which is exactly three 16-bit values.
  std::memcpy(indices.data(), values, indices.size());
  return glb_container(R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
             R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
             R"("buffers":[{"byteLength":42}],"bufferViews":[{"buffer":0,"byteLength":36},)"
             R"({"buffer":0,"byteOffset":36,"byteLength":6}],"accessors":[)" +
                 kPosition + R"(,{"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})",
             kTriangle + indices);
}

// In the case with NaN and infinity, one bad coordinate rules out the whole position: (nan, 2, 3)
// and (-1, 5, inf) are both dropped, so the box shrinks to the origin and the 5 in y does not
// count. In the cycle and two-parent cases the mesh must be drawn once, even though the node is
// reached again.
TEST(Info, says_what_is_wrong_in_one_problems_list_and_fails_on_what_the_page_cannot_open) {
  TempDir dir;
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // The opening scene is not named here, yet cases built on this text expect bounds, so the first
  // scene has to be taken as the one that opens.
  const std::string scene = R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}])";
  // The messages carry numbers that can be checked by hand. A 36-byte view holds 36 / 12 = 3
  // positions, against the 4294967295 declared. A view of 36 bytes at offset 8 ends at byte 44,
  // past a buffer of 36. With indices 0, 1 and 7, the one at place 2 is at fault, because 3
  // vertices allow only 0 to 2.
  const std::vector<Flawed> cases = {
      {"a count that does not fit its buffer view", triangle_glb(kOneNode, R"({"bufferView":0,"componentType":5126,)"
                                                                 R"("count":4294967295,"type":"VEC3"})"),
       "error", "POSITION: accessor 0 declares 4294967295 elements, but buffer view 0 (36 bytes) has room for 3",
       {{"/vertices", 0}, {"/triangles", 0}, {"/bounds", nullptr}}},
      {"a buffer view past the end of its buffer",
       glb_container(R"({"asset":{"version":"2.0"},)" + scene + R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("buffers":[{"byteLength":36}],"bufferViews":[{"buffer":0,"byteOffset":8,"byteLength":36}],)"
           R"("accessors":[)" + kPosition + "]}", kTriangle),
       "error", "buffer view 0 (bytes 8 to 44) lies outside buffer 0 (36 bytes)", {{"/vertices", 0}}},
      {"a node naming a mesh that does not exist", triangle_glb(R"([{"mesh":4}])", kPosition), "error",
       "node 0 names mesh 4, which does not exist", {{"/drawnVertices", 0}}},
      {"a child that does not exist", triangle_glb(R"([{"mesh":0,"children":[9]}])", kPosition), "error",
       "node 0 names node 9, which does not exist", {{"/drawnVertices", 3}}},
      {"an opening scene that does not exist", mesh_model(R"("scene":3,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}])"),
       "error", "the file opens scene 3, which does not exist (it has 1 scene)", {{"/bounds", nullptr}}},
      {"a hierarchy with a cycle", triangle_glb(R"([{"children":[1],"mesh":0},{"children":[0]}])", kPosition), "error",
       "node 0 is its own descendant: the node hierarchy has a cycle", {{"/nodes", 2}, {"/bounds/max", {1, 5, 3}}}},
      {"a node with two parents", mesh_model(R"("scenes":[{"nodes":[0,1]}],"nodes":[{"children":[1]},{"mesh":0}])"),
       "error", "node 1 is reached twice in the scene", {{"/drawnTriangles", 1}}},
      {"an index past the vertices", index_glb(0, 1, 7), "warning", "mesh 0 primitive 0: index 2 is 7, past its 3 vertices",
       {{"/triangles", 1}}},
      {"positions that are not numbers", mesh_model(scene, kPositionWithoutBox, float_bytes({0, 0, 0, nan, 2, 3, -1, 5, inf})),
       "warning", "2 of 3 positions are not finite numbers (NaN or infinity)",
       {{"/bounds/min", {0, 0, 0}}, {"/bounds/max", {0, 0, 0}}}},
      {"no position a number", mesh_model(scene, kPositionWithoutBox, float_bytes({nan, 0, 0, nan, 2, 3, nan, 5, 0})),
       "warning", "3 of 3 positions are not finite", {{"/bounds", nullptr}}},
      {"no scene", mesh_model(R"("nodes":[{"mesh":0}])"), "warning", "the file has no scene: the page draws nothing",
       {{"/triangles", 1}, {"/drawnTriangles", 0}, {"/bounds", nullptr}}},
      {"a scene without meshes", mesh_model(R"("scenes":[{"nodes":[0]}],"nodes":[{"name":"empty"}])"), "warning",
       "the scene that opens draws nothing", {{"/bounds", nullptr}}},
      {"a mesh over a buffer in an outside file",
       glb_container(R"({"asset":{"version":"2.0"},)" + scene + R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("buffers":[{"byteLength":36,"uri":"/etc/passwd"}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("accessors":[)" + kPosition + "]}"),
       "warning", "buffer 0 is the outside file /etc/passwd, which is not read",
       {{"/vertices", 3}, {"/bounds/max", {1, 2, 3}}, {"/offline", false},
        {"/offlineProblems", {"buffer refers to outside file /etc/passwd"}}}},
      {"a second buffer that claims the binary chunk too",
       glb_container(R"({"asset":{"version":"2.0"},)" + scene + R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("buffers":[{"byteLength":36},{"byteLength":36}],"bufferViews":[{"buffer":1,"byteLength":36}],)"
           R"("accessors":[)" + kPosition + "]}", kTriangle),
       "warning", "buffer 1 has no uri, but only buffer 0 may stand for the binary chunk",
       {{"/vertices", 3}, {"/bounds/max", {1, 2, 3}}}},
      {"a buffer at a web address", glb_container(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,)"
                                        R"("uri":"http://example.invalid/b.bin"}]})"),
       "warning", "buffer 0 is the outside file http://example.invalid/b.bin, which is not read",
       {{"/offlineProblems", {"buffer refers to outside file http://example.invalid/b.bin"}}}},
  };
  for (const Flawed& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path / "model.glb").string();
    write_text(path, c.contents);
    const int status = c.severity == "error" ? 1 : 0;
    // The line on standard error must begin with the path, so that it says which file failed.
    const std::string failed = "ERROR: info failed: " + path + ": ";

    const Finished as_json = run_program({"info", path, "--json"});
    EXPECT_EQ(as_json.status, status) << as_json.err;
    // Parsing works for the error cases as well, because the report is printed in full before the
    // program ends with status 1.
    const json report = json::parse(as_json.out);
    bool listed = false;
    for (const json& problem : report["problems"]) {
      // Severity and message must match in the same entry. Other problems may stand beside it,
      // since one fault can bring more than one message.
      listed = listed || (problem["severity"] == c.severity &&
                          problem["message"].get<std::string>().find(c.message) != std::string::npos);
    }
    EXPECT_TRUE(listed) << report["problems"];
    for (const auto& [pointer, value] : c.expected.items()) {
      const json got = report.value(json::json_pointer(pointer), json("(missing)"));
      EXPECT_TRUE(near(got, value)) << pointer << ": " << got << " is not " << value;
    }

    const Finished as_text = run_program({"info", path});
    EXPECT_EQ(as_text.status, status);
    // The two leading spaces tie the match to an indented entry of the problems list.
    EXPECT_NE(as_text.out.find("  " + c.severity + ": "), std::string::npos) << as_text.out;
    EXPECT_NE(as_text.out.find(c.message), std::string::npos) << as_text.out;
    for (const Finished& run : {as_json, as_text}) {
      // A warning leaves standard error empty in both formats. An error adds exactly one line
      // there, on top of the entry in the report.
      if (status == 0) {
        EXPECT_EQ(run.err, "");
      } else {
        // `rfind` with position 0 can match only at the very start, so this is a test for a
        // prefix.
        EXPECT_EQ(run.err.rfind(failed, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
      }
    }
  }
}

TEST(Info, a_box_without_finite_positions_says_so) {
  TempDir dir;
  const std::string path = (dir.path / "nan.glb").string();
  const float nan = std::nanf("");
  // Each of the three vertices has NaN as its x, so no position is left to build a box from. The
  // JSON report says null in this situation; the text report has to give the reason as well.
  write_text(path, mesh_model(R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}])", kPositionWithoutBox,
                              float_bytes({nan, 0, 0, nan, 2, 3, nan, 5, 0})));
  const Finished run = run_program({"info", path});
  EXPECT_NE(run.out.find("bounds:              none (its positions are not finite)\n"), std::string::npos) << run.out;
}

struct Bad {
  std::string name;
  std::string file;        // written under the temporary directory unless it starts with '/'
  // The optional keeps two cases apart: an empty string writes an empty file, and nullopt leaves
  // the path without one.
  std::optional<std::string> contents;  // nullopt: nothing is written
  std::string message;     // what the error line must contain
};

// Input that cannot be read as a model or drawing gives no report at all, so standard output must
// stay empty with and without `--json`. Where the wanted message is only "info failed: ", the test
// leaves the rest of the wording open.
TEST(Info, bad_input_ends_in_one_clear_error_and_status_1) {
  TempDir dir;
  const std::string good = triangle_glb(kOneNode, kPosition);
  std::string lying_length = good;
  // Byte 12 follows the 12-byte GLB header and is the lowest byte of the little-endian JSON chunk
  // length. The higher bytes keep their values, so whether the result is too long, or too short
  // with the 40 below, depends on the size of `good`. Check both cases again after changing the
  // fixture's JSON.
  lying_length[12] = char(0xF0);  // the JSON chunk claims more than the file holds
  std::string short_length = good;
  short_length[12] = 40;  // the JSON chunk claims less than its text
  const std::vector<Bad> cases = {
      {"a missing file", "missing.glb", std::nullopt, "No such file or directory (os error 2)"},
      {"a directory", "adir", std::nullopt, "is a directory"},
      {"an empty file", "empty.glb", "", "not a binary glTF"},
      {"text that is not a glTF", "notes.glb", "hello, this is text\n", "not a binary glTF"},
      {"a truncated model", "cut.glb", good.substr(0, good.size() / 2), "Invalid glTF binary"},
      {"a JSON chunk longer than the file", "long-json.glb", lying_length, "Invalid glTF binary"},
      {"a JSON chunk shorter than its text", "short-json.glb", short_length, "info failed: "},
      {"JSON that is not JSON", "garbage.glb", glb_container("{\"asset\": [1, 2"), "info failed: "},
      {"an accessor index out of range", "far.glb",
       glb_container(R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":7},"indices":9}]}]})"),
       "info failed: "},
      {"a buffer of length zero", "zero-buffer.glb",
       glb_container(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":0}]})", "abcd"), "info failed: "},
      {"JSON nested a hundred thousand deep", "deep.glb",
       glb_container(R"({"asset":{"version":"2.0"},"extras":)" + repeat("[", 100000) + repeat("]", 100000) + "}"),
       "nests deeper than 200 levels"},
      // Members the page refuses by their type, named with the real cause.
      {"a string where a number must be", "bad-number.glb",
       triangle_glb(kOneNode, kPosition, R"(,"materials":[{"pbrMetallicRoughness":{"metallicFactor":"shiny"}}])"),
       "materials[0].pbrMetallicRoughness.metallicFactor is \"shiny\", not a number"},
      {"a negative count", "bad-uint.glb",
       triangle_glb(kOneNode, R"({"bufferView":0,"componentType":5126,"count":-3,"type":"VEC3"})"),
       "accessors[0].count is -3, not an unsigned integer"},
      {"a number where a string must be", "bad-string.glb",
       triangle_glb(kOneNode, kPosition, R"(,"extensionsUsed":[7])"), "extensionsUsed[0] is 7, not a string"},
      {"extensions that are not an object", "bad-extension.glb", triangle_glb(R"([{"mesh":0,"extensions":[]}])", kPosition),
       "nodes[0].extensions is [], not an object"},
      {"an opening scene that is not a number", "bad-scene.glb",
       mesh_model(R"("scene":"hello","scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}])"),
       "the glTF's JSON has a member of the wrong type: scene is \"hello\", not an unsigned integer"},
      {"an image view out of range", "far-image.glb",
       glb_container(R"({"asset":{"version":"2.0"},"images":[{"bufferView":3,"mimeType":"image/png"}]})"), "info failed: "},
      {"a drawing that is not XML", "broken.svg", "<svg><g></svg>", "not well-formed XML: mismatched tag at line 1"},
      {"a drawing without an svg element", "page.svg", "<html><body/></html>", "no <svg> element"},
      {"a web address", "/https://example.invalid/m.glb", std::nullopt, "local files only"},
  };
  // The directory case has no contents, so the loop would not create anything for it; it must
  // exist before the first run.
  std::filesystem::create_directory(dir.path / "adir");
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    // A leading slash marks an argument to hand over as it is. The slash itself is removed, so the
    // web address reaches the program without a directory in front.
    const std::string path = c.file[0] == '/' ? c.file.substr(1) : (dir.path / c.file).string();
    if (c.contents) write_text(path, *c.contents);
    // Each case runs in both formats, because a failure must look the same whichever report was
    // asked for.
    for (const bool as_json : {false, true}) {
      std::vector<std::string> args = {"info", path};
      if (as_json) args.push_back("--json");
      const Finished run = run_program(args);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.rfind("ERROR: info failed: ", 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
}

// The program with its address space capped far below the gigabyte files
// here: reading one whole ends in a failed allocation, not the message
// asked for. (AddressSanitizer reserves terabytes up front: no cap there.)
Finished run_with_memory_cap(const std::vector<std::string>& args) {
#ifdef QV_UNDER_ASAN
  return run_program(args);
#else
  // With `sh -c`, the first argument after the script becomes `$0` and the rest become `$@`. The
  // program's path and arguments are thus passed on whole, with no quoting of spaces or special
  // characters. The limit is in KiB: 262144 is 256 MiB, a quarter of the smallest gigabyte file.
  // `exec` replaces the shell, so the exit status seen is the program's own.
  std::vector<std::string> shell = {"-c", "ulimit -v 262144 && exec \"$0\" \"$@\"", QV_BINARY};
  shell.insert(shell.end(), args.begin(), args.end());
  Result<ProcessOutcome> outcome = run_process("/bin/sh", shell);
  if (!outcome) throw std::runtime_error("cannot run the program: " + outcome.error());
  // A program that did not exit by itself, for instance one ended by a signal, gets -1. That can
  // never equal the status 1 the test expects.
  return {outcome.value().exited ? outcome.value().exit_code : -1, outcome.value().out, outcome.value().err};
#endif
}

// These are the 12 bytes that open a GLB: the magic, version 2 and the total length. The length is
// whatever the caller claims and need not match the file, which is what several cases rely on.
std::string glb_header(std::uint32_t length) {
  std::string out = "glTF";
  put32(out, 2);
  put32(out, length);
  return out;
}

// A gigabyte (or `gigabytes`) that takes no room: `start` written over a sparse file.
std::function<void(const fs::path&)> gigabyte(const std::string& start, std::uintmax_t gigabytes = 1) {
  // The values are captured by copy because the returned function runs later, when the arguments
  // of this call are gone.
  return [start, gigabytes](const fs::path& path) {
    write_text(path, start);
    // The file must exist before it can be resized, so the start is written first. The added part
    // reads as zeros, so `gigabyte("")` is a file of nothing but zeros.
    fs::resize_file(path, gigabytes << 30);
  };
}

struct Unreadable {
  std::string name;
  std::string file;
  std::function<void(const fs::path&)> make;
  std::string message;
};

// A FIFO with no writer blocks whoever opens it for reading, and /dev/zero has no end, so the
// program must look at the kind of file before it reads. The large files test the same care within
// a regular file: each has to be turned down from its first bytes.
TEST(Info, refuses_what_is_not_a_file_and_reads_no_further_than_a_bad_header) {
  TempDir dir;
  const std::uint32_t gib = 1u << 30;
  std::string json_chunk_header;
  // The 20 bytes taken off are the 12-byte file header and the 8-byte chunk header. The chunk then
  // ends exactly where the container does, so its length raises no complaint and the zeros inside
  // it are what must be refused.
  put32(json_chunk_header, gib - 20);
  json_chunk_header += "JSON";
  // Lengths are little-endian: 00 00 10 04 is 0x04100000, or 68157440, just over 64 MB (67108864).
  // The explicit sizes keep zero bytes in the strings. In the last case the 20 also takes in the
  // literal's closing zero, which completes the four-byte type after "BIN". That literal is split
  // because B is a hex digit and would otherwise join the escape before it.
  const std::vector<Unreadable> cases = {
      {"a link to /dev/zero", "zero.glb", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "zero.glb is a character device, not a .glb or .svg file"},
      {"a FIFO", "pipe.glb", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "pipe.glb is a FIFO (named pipe), not a .glb or .svg file"},
      {"a FIFO named as a drawing", "pipe.svg", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "pipe.svg is a FIFO (named pipe), not a .glb or .svg file"},
      {"a gigabyte of zeros", "zeros.glb", gigabyte(""), "not a binary glTF (.glb) file"},
      {"a gigabyte whose first chunk is not JSON", "chunk.glb", gigabyte(glb_header(gib) + std::string(8, 'x')),
       "Invalid glTF binary: the first chunk is not the JSON chunk"},
      {"a gigabyte of JSON chunk that is not JSON", "json.glb", gigabyte(glb_header(gib) + json_chunk_header),
       "the JSON chunk is not valid JSON"},
      {"a header that claims more than the file holds", "claims.glb", gigabyte(glb_header(0xFFFFFFF0u)),
       "Invalid glTF binary: the file is cut short (its header gives 4294967280 bytes, the file holds 1073741824)"},
      {"a JSON chunk that runs past the container", "past.glb",
       gigabyte(glb_header(gib) + std::string("\xF0\xFF\xFF\xFFJSON", 8)),
       "Invalid glTF binary: the JSON chunk's 4294967280 bytes run past the container's end"},
      // Within the file, but more than is ever read into memory: a sparse
      // file held 4 GB of JSON chunk, and reading it took 4.2 GB.
      {"a JSON chunk over the cap", "big-json.glb",
       gigabyte(glb_header(gib) + std::string("\x00\x00\x10\x04JSON{}", 10)),
       "the JSON chunk declares 68157440 bytes, more than the 64 MB that are read of one"},
      {"a model over the cap", "big.glb", gigabyte(glb_header(2 * gib) + std::string("\x04\x00\x00\x00JSON{}  ", 12), 2),
       "the model declares 2147483648 bytes, more than the 1024 MB that are read of one"},
      {"a binary chunk that runs past the container", "past-bin.glb",
       gigabyte(glb_header(gib) + std::string("\x04\x00\x00\x00JSON{}  \xF0\xFF\xFF\xFF" "BIN", 20)),
       "Invalid glTF binary: the binary chunk's 4294967280 bytes run past the container's end"},
  };
  for (const Unreadable& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path / c.file;
    c.make(path);
    for (const bool as_json : {false, true}) {
      std::vector<std::string> args = {"info", path.string()};
      if (as_json) args.push_back("--json");
      // Under the cap an attempt to load the whole file fails to allocate, so the expected message
      // also shows that the program did not try.
      const Finished run = run_with_memory_cap(args);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.rfind("ERROR: info failed: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Removing each entry before the next keeps one large file at a time in the directory. For the
    // link this deletes the link itself and not the device it points to.
    fs::remove(path);
  }
}

}  // namespace
}  // namespace qv::test
