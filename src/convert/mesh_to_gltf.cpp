/*
 * Turns an assimp scene into a tinygltf model in memory. scene_to_gltf adds the materials first,
 * because Builder checks each mesh's material index against them, then Builder walks the node
 * tree: a node asks for its mesh, the mesh for its primitives, and these for accessors over the
 * vertex data. Two maps in Builder keep a shared mesh or primitive from being built twice. Empty
 * nodes are dropped last, when the tree is complete, and the remaining child indices are
 * renumbered.
 */
#include "convert/mesh_to_gltf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include <assimp/scene.h>

#include "convert/mesh_gltf_buffer.h"
#include "convert/mesh_materials.h"
#include "convert/mesh_names.h"

namespace qv {
namespace {

// Holds references, so the scene, the model and the problems must outlive it. One Builder serves
// one model: its maps store accessor and mesh numbers that mean something only there.
struct Builder {
  const aiScene& scene;
  tinygltf::Model& model;
  std::vector<std::string>& problems;
  std::map<unsigned, tinygltf::Primitive> primitives;     // by assimp mesh
  std::map<std::vector<unsigned>, int> meshes;            // by a node's assimp meshes
  // Set by finite() and read once after the walk, so any number of bad values gives one message.
  bool mended_numbers = false;

  // NaN and infinity become 0, since glTF allows neither in accessor data.
  float finite(float v) {
    if (std::isfinite(v)) return v;
    mended_numbers = true;
    return 0;
  }

  // glTF requires min and max for POSITION. The bounds start reversed so that the first vertex
  // sets both: (1, 2, 3) and (-1, 5, 3) end as lo (-1, 2, 3) and hi (1, 5, 3). A mesh without
  // vertices would keep the reversed bounds; mesh_of keeps such meshes out.
  int positions(const aiMesh& mesh) {
    std::vector<float> values;
    values.reserve(std::size_t(mesh.mNumVertices) * 3);
    std::vector<double> lo(3, std::numeric_limits<double>::max()), hi(3, std::numeric_limits<double>::lowest());
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const float p[3] = {finite(mesh.mVertices[v].x), finite(mesh.mVertices[v].y), finite(mesh.mVertices[v].z)};
      for (int k = 0; k < 3; ++k) {
        values.push_back(p[k]);
        lo[k] = std::min(lo[k], double(p[k]));
        hi[k] = std::max(hi[k], double(p[k]));
      }
    }
    const int view = add_buffer_view(model, as_bytes(values), TINYGLTF_TARGET_ARRAY_BUFFER);
    return add_accessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, mesh.mNumVertices, lo, hi);
  }

  int normals(const aiMesh& mesh) {
    std::vector<float> values;
    values.reserve(std::size_t(mesh.mNumVertices) * 3);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      aiVector3D n = mesh.mNormals[v];
      const float length = n.Length();
      // glTF wants unit normals: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A length of
      // zero, infinity or NaN cannot be divided out, so that normal becomes +Y.
      n = std::isfinite(length) && length > 0 ? n / length : aiVector3D(0, 1, 0);
      values.insert(values.end(), {n.x, n.y, n.z});
    }
    const int view = add_buffer_view(model, as_bytes(values), TINYGLTF_TARGET_ARRAY_BUFFER);
    return add_accessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, mesh.mNumVertices);
  }

  int texcoords(const aiMesh& mesh, unsigned channel) {
    std::vector<float> values;
    values.reserve(std::size_t(mesh.mNumVertices) * 2);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      values.push_back(finite(mesh.mTextureCoords[channel][v].x));
      values.push_back(finite(mesh.mTextureCoords[channel][v].y));
    }
    const int view = add_buffer_view(model, as_bytes(values), TINYGLTF_TARGET_ARRAY_BUFFER);
    return add_accessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, mesh.mNumVertices);
  }

  int colours(const aiMesh& mesh) {
    std::vector<float> values;
    values.reserve(std::size_t(mesh.mNumVertices) * 4);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiColor4D& c = mesh.mColors[0][v];
      // Unlike finite(), this turns a bad component into 1 and raises no flag, so a NaN alpha
      // comes out opaque. The rest is clamped to glTF's range: 1.7 becomes 1.
      for (const float k : {c.r, c.g, c.b, c.a}) values.push_back(std::isfinite(k) ? std::clamp(k, 0.0f, 1.0f) : 1.0f);
    }
    const int view = add_buffer_view(model, as_bytes(values), TINYGLTF_TARGET_ARRAY_BUFFER);
    return add_accessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, mesh.mNumVertices);
  }

  // Points need no indices; lines and triangles list their faces' corners.
  int indices(const aiMesh& mesh, unsigned corners) {
    std::vector<std::uint32_t> values;
    values.reserve(std::size_t(mesh.mNumFaces) * corners);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      // A face with another corner count would shift the grouping of all corners after it, and an
      // index past the vertices would point outside the accessors, so such faces are left out
      // whole.
      if (face.mNumIndices != corners) continue;
      if (!std::all_of(face.mIndices, face.mIndices + corners, [&](unsigned i) { return i < mesh.mNumVertices; })) {
        continue;
      }
      values.insert(values.end(), face.mIndices, face.mIndices + corners);
    }
    // With no usable face, -1 makes primitive() draw the vertices as points.
    if (values.empty()) return -1;
    int view;
    int type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    // With 65535 vertices the highest index is 65534, which fits 16 bits and stays clear of 65535,
    // the value glTF reserves for primitive restart. One vertex more needs 32 bits.
    if (mesh.mNumVertices <= 65535) {
      std::vector<std::uint16_t> small(values.begin(), values.end());
      view = add_buffer_view(model, as_bytes(small), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
      view = add_buffer_view(model, as_bytes(values), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    }
    return add_accessor(model, view, type, TINYGLTF_TYPE_SCALAR, values.size());
  }

  // Builds a mesh's primitive once and returns the stored one after that. The reference stays
  // valid as others are added, because std::map does not move its elements. The index must be in
  // range and its mesh must have vertices; mesh_of checks both.
  const tinygltf::Primitive& primitive(unsigned index) {
    if (auto known = primitives.find(index); known != primitives.end()) return known->second;
    const aiMesh& mesh = *scene.mMeshes[index];
    tinygltf::Primitive out;
    out.attributes["POSITION"] = positions(mesh);
    if (mesh.mNormals) out.attributes["NORMAL"] = normals(mesh);
    for (unsigned channel = 0; channel < 2; ++channel) {
      if (mesh.HasTextureCoords(channel)) out.attributes["TEXCOORD_" + std::to_string(channel)] = texcoords(mesh, channel);
    }
    if (mesh.HasVertexColors(0)) out.attributes["COLOR_0"] = colours(mesh);
    // A point cloud may come with no faces at all; its vertices are the points.
    const unsigned corners = mesh.mNumFaces == 0 || (mesh.mPrimitiveTypes & aiPrimitiveType_POINT) ? 1
                             : (mesh.mPrimitiveTypes & aiPrimitiveType_LINE)                      ? 2
                                                                                                  : 3;
    out.mode = corners == 1 ? TINYGLTF_MODE_POINTS : corners == 2 ? TINYGLTF_MODE_LINE : TINYGLTF_MODE_TRIANGLES;
    if (corners > 1) out.indices = indices(mesh, corners);
    // tinygltf's default for indices is -1, so this holds for plain points as well as for a mesh
    // whose faces were all skipped.
    if (out.indices < 0) out.mode = TINYGLTF_MODE_POINTS;
    if (mesh.mMaterialIndex < model.materials.size()) out.material = int(mesh.mMaterialIndex);
    return primitives.emplace(index, std::move(out)).first->second;
  }

  // Returns the glTF mesh for what a node draws, or -1, tinygltf's mark for none. The key is the
  // filtered list in the node's order: two nodes drawing meshes 3 and 5 share one glTF mesh, while
  // 5 then 3 makes another.
  int mesh_of(const aiNode& node) {
    std::vector<unsigned> list;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const unsigned index = node.mMeshes[i];
      if (index < scene.mNumMeshes && scene.mMeshes[index]->mNumVertices > 0) list.push_back(index);
    }
    if (list.empty()) return -1;
    if (auto known = meshes.find(list); known != meshes.end()) return known->second;
    tinygltf::Mesh out;
    if (list.size() == 1 && !made_up_name(scene.mMeshes[list[0]]->mName.C_Str())) {
      out.name = utf8_name(scene.mMeshes[list[0]]->mName.C_Str());
    }
    for (const unsigned index : list) out.primitives.push_back(primitive(index));
    model.meshes.push_back(std::move(out));
    return meshes[list] = int(model.meshes.size() - 1);
  }

  // The translation in a4, b4 and c4 lands at positions 12 to 14, where glTF's column-by-column
  // order has it. An empty list leaves the node without a matrix.
  std::vector<double> matrix(const aiMatrix4x4& m) {
    // assimp's rows are glTF's columns.
    const std::vector<double> out = {m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2,
                                     m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4};
    if (m.IsIdentity()) return {};
    if (!std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); })) {
      problems.push_back("a part's transform that is not a number was left out");
      return {};
    }
    return out;
  }

  // Depth first without recursion: a file may nest its nodes deeply.
  int nodes(const aiNode& root, const std::string& root_name) {
    // Each entry pairs a node with its parent's index in model.nodes, -1 for the root. A pointer
    // to the parent would break when the vector grows and moves its elements.
    std::vector<std::pair<const aiNode*, int>> pending{{&root, -1}};
    while (!pending.empty()) {
      auto [node, parent] = pending.back();
      pending.pop_back();
      tinygltf::Node out;
      const std::string name = node->mName.C_Str();
      if (parent < 0 && made_up_root_name(name)) out.name = root_name;
      else if (!made_up_name(name)) out.name = utf8_name(name);
      out.matrix = matrix(node->mTransformation);
      out.mesh = mesh_of(*node);
      model.nodes.push_back(std::move(out));
      const int index = int(model.nodes.size() - 1);
      if (parent >= 0) model.nodes[std::size_t(parent)].children.push_back(index);
      // Pushed in reverse so that the first child comes off first: of A and B, A and all below it
      // are written before B. Siblings keep their order, and a child's index is higher than its
      // parent's, as drop_empty_nodes needs.
      for (unsigned i = node->mNumChildren; i-- > 0;) pending.emplace_back(node->mChildren[i], index);
    }
    return 0;
  }
};

// tinygltf writes a node with nothing in it as null, which no reader takes;
// a node without a name, a mesh or children shows nothing in the model or
// the parts, so it goes. Children follow their parents in the list, so one
// backward pass sees each node's children settled first.
void drop_empty_nodes(tinygltf::Model& model) {
  std::vector<int> index(model.nodes.size(), -1);
  std::vector<bool> keep(model.nodes.size(), true);
  for (std::size_t i = model.nodes.size(); i-- > 0;) {
    tinygltf::Node& node = model.nodes[i];
    std::erase_if(node.children, [&](int child) { return !keep[std::size_t(child)]; });
    // Node 0 stays even when empty, because the scene refers to it by that index. A chain of empty
    // nodes disappears from the leaf upwards in this one pass.
    keep[i] = i == 0 || !node.name.empty() || node.mesh >= 0 || !node.children.empty();
  }
  std::vector<tinygltf::Node> kept;
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    if (!keep[i]) continue;
    // If node 2 of 0 to 3 goes, index holds 0, 1, -1, 2, and a child numbered 3 becomes 2. Dropped
    // children are already off the lists, so -1 is not looked up.
    index[i] = int(kept.size());
    kept.push_back(std::move(model.nodes[i]));
  }
  for (tinygltf::Node& node : kept) {
    for (int& child : node.children) child = index[std::size_t(child)];
  }
  model.nodes = std::move(kept);
}

}  // namespace

// The scene must have a root node. A turn or scale from apply_frame has to be on it by now, since
// the transforms are copied here.
tinygltf::Model scene_to_gltf(const aiScene& scene, const std::string& root_name,
                              const std::filesystem::path& folder, std::vector<std::string>& problems) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "qorin-vistel";
  add_materials(model, scene, folder, problems);
  Builder builder{scene, model, problems, {}, {}, false};
  tinygltf::Scene out;
  out.nodes.push_back(builder.nodes(*scene.mRootNode, root_name));
  model.scenes.push_back(std::move(out));
  drop_empty_nodes(model);
  if (builder.mended_numbers) problems.push_back("vertex values that are not numbers were set to 0");
  model.defaultScene = 0;
  if (scene.mNumAnimations > 0) {
    problems.push_back(std::to_string(scene.mNumAnimations) +
                       (scene.mNumAnimations == 1 ? " animation is" : " animations are") +
                       " not kept: the model shows at rest");
  }
  return model;
}

}  // namespace qv
