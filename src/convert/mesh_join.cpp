#include "convert/mesh_join.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <assimp/mesh.h>

#include "convert/mesh_position_order.h"

namespace qv {
namespace {

// Corners at one position compared against at most this many vertices
// already kept there: a file that piles thousands of points on one spot
// stays linear, only less joined.
constexpr std::size_t MAX_CANDIDATES = 64;

template <class T>
bool same(const T* values, std::uint32_t a, std::uint32_t b) {
  return !values || std::memcmp(&values[a], &values[b], sizeof(T)) == 0;
}

bool alike(const aiMesh& mesh, std::uint32_t a, std::uint32_t b) {
  if (!same(mesh.mNormals, a, b)) return false;
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) {
    if (!same(mesh.mTextureCoords[c], a, b)) return false;
  }
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS; ++c) {
    if (!same(mesh.mColors[c], a, b)) return false;
  }
  return true;
}

template <class T>
void keep_only(T*& values, const std::vector<std::uint32_t>& kept) {
  if (!values) return;
  T* out = new T[kept.size()];
  for (std::size_t i = 0; i < kept.size(); ++i) out[i] = values[kept[i]];
  delete[] values;
  values = out;
}

}  // namespace

void join_identical_vertices(aiMesh& mesh) {
  if (mesh.mNumVertices == 0) return;
  std::vector<std::uint32_t> order = vertices_by_position(mesh);
  std::vector<std::uint32_t> representative(mesh.mNumVertices);
  std::vector<std::uint32_t> candidates;
  for (std::size_t run = 0; run < order.size();) {
    std::size_t end = run + 1;
    while (end < order.size() && same_position(mesh, order[run], order[end])) ++end;
    candidates.clear();
    for (std::size_t i = run; i < end; ++i) {
      const std::uint32_t v = order[i];
      representative[v] = v;
      for (const std::uint32_t c : candidates) {
        if (alike(mesh, v, c)) {
          representative[v] = c;
          break;
        }
      }
      if (representative[v] == v && candidates.size() < MAX_CANDIDATES) candidates.push_back(v);
    }
    run = end;
  }
  // The first of each set in the file's order keeps its place; `order` now
  // maps every old vertex to its new number.
  std::vector<std::uint32_t> kept;
  for (std::uint32_t v = 0; v < mesh.mNumVertices; ++v) {
    const std::uint32_t r = representative[v];
    if (r == v) {
      order[v] = std::uint32_t(kept.size());
      kept.push_back(v);
    } else {
      order[v] = order[r];  // r came before v: a run lists its vertices in their order
    }
  }
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    aiFace& face = mesh.mFaces[f];
    for (unsigned k = 0; k < face.mNumIndices; ++k) {
      if (face.mIndices[k] < mesh.mNumVertices) face.mIndices[k] = order[face.mIndices[k]];
    }
  }
  keep_only(mesh.mVertices, kept);
  keep_only(mesh.mNormals, kept);
  for (auto& channel : mesh.mTextureCoords) keep_only(channel, kept);
  for (auto& channel : mesh.mColors) keep_only(channel, kept);
  // Not written to the .glb, and no longer matching the vertices.
  delete[] mesh.mTangents;
  delete[] mesh.mBitangents;
  mesh.mTangents = mesh.mBitangents = nullptr;
  mesh.mNumVertices = unsigned(kept.size());
}

}  // namespace qv
