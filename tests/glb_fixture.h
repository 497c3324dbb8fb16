// Small binary glTF files made in the test: a container around any JSON,
// and a board of named parts over one triangle.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace qv::test {

inline void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// Header, the JSON chunk padded with spaces, the BIN chunk (when given)
// padded with zeros.
inline std::string glb_container(std::string json_text, std::string bin = "") {
  while (json_text.size() % 4) json_text += ' ';
  while (bin.size() % 4) bin += '\0';
  std::string out = "glTF";
  put32(out, 2);
  put32(out, std::uint32_t(12 + 8 + json_text.size() + (bin.empty() ? 0 : 8 + bin.size())));
  put32(out, std::uint32_t(json_text.size()));
  out += "JSON" + json_text;
  if (!bin.empty()) {
    put32(out, std::uint32_t(bin.size()));
    out += std::string("BIN\0", 4) + bin;
  }
  return out;
}

inline std::string float_bytes(std::initializer_list<float> values) {
  std::string out(values.size() * 4, '\0');
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// Meshes 0 (named `mesh_name`) and 1 (unnamed) both draw one triangle whose
// box is (-1, 0, 0) to (1, 5, 3); `scene` and `nodes` are the JSON of the
// scene's root list and of the nodes.
inline std::string triangle_model(const std::string& scene, const std::string& nodes,
                                  const std::string& mesh_name = "chip") {
  const std::string position =
      R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[-1,0,0],"max":[1,5,3]})";
  return glb_container(
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":)" + scene + R"(}],"nodes":)" + nodes +
          R"(,"meshes":[{"name":")" + mesh_name + R"(","primitives":[{"attributes":{"POSITION":0}}]},)"
          R"({"primitives":[{"attributes":{"POSITION":0}}]}],)"
          R"("buffers":[{"byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[)" +
          position + "]}",
      float_bytes({-1, 0, 0, 1, 5, 3, 0, 2, 1}));
}

// A board with parts named as an exporter names them, and the cases naming
// must handle: a node named after its mesh, one with no name at all, names
// used twice, a node that is a scene root and a child too, a part with no
// mesh below it.
//   walk order: board, U1, chip, node 3, U1 (2), U1 (2) (2), lid
inline std::string parts_board() {
  return triangle_model(
      "[0,6,1]",
      R"([{"name":"board","mesh":0,"children":[1,2,3]},)"
      R"({"name":"U1","mesh":0,"translation":[10,0,0]},)"
      R"({"mesh":0,"translation":[0,0,-2]},)"
      R"({"mesh":1,"children":[4]},)"
      R"({"name":"U1","children":[5]},)"
      R"j({"name":"U1 (2)"},)j"
      R"({"name":"lid"}])");
}

}  // namespace qv::test
