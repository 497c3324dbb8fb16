/*
 * Builds vertex normals in three steps: a cross product per face, a table of the faces around each
 * vertex, then a walk over the vertices grouped by position. Grouping lets faces that repeat a
 * corner instead of sharing a vertex still smooth each other.
 */
#include "convert/mesh_normals.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include <assimp/mesh.h>

#include "convert/mesh_position_order.h"

namespace qv {

void make_normals(aiMesh& mesh, float crease_degrees) {
  const std::uint32_t vertices = mesh.mNumVertices;
  // Comparing cosines avoids an acos per pair: 60 degrees gives 0.5, and a dot product of at least
  // that means a gentler turn.
  const float crease = std::cos(crease_degrees * float(M_PI) / 180.0f);
  std::vector<aiVector3D> weighted(mesh.mNumFaces);  // cross products: length is twice the area
  std::vector<aiVector3D> unit(mesh.mNumFaces);
  std::vector<std::uint32_t> start(std::size_t(vertices) + 1, 0);  // faces around each vertex
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices != 3 || face.mIndices[0] >= vertices || face.mIndices[1] >= vertices ||
        face.mIndices[2] >= vertices) {
      continue;
    }
    const aiVector3D& a = mesh.mVertices[face.mIndices[0]];
    weighted[f] = (mesh.mVertices[face.mIndices[1]] - a) ^ (mesh.mVertices[face.mIndices[2]] - a);
    const float length = weighted[f].Length();
    if (!std::isfinite(length) || length == 0) {
      // Zero marks the face as unusable, and the second pass skips it by this value. Both passes
      // must skip the same faces, or the table would overflow its slots.
      weighted[f] = aiVector3D();
      continue;
    }
    unit[f] = weighted[f] / length;
    // Counted one slot late so that the sum below yields starts: counts 2, 1, 3 are stored as 0,
    // 2, 1, 3 and become 0, 2, 3, 6. Vertex 1 then owns only slot 2.
    for (int k = 0; k < 3; ++k) ++start[face.mIndices[k] + 1];
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<std::uint32_t> faces(start.back());
  std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    if (weighted[f] == aiVector3D()) continue;
    for (int k = 0; k < 3; ++k) faces[filled[mesh.mFaces[f].mIndices[k]]++] = f;
  }
  filled = {};

  const std::vector<std::uint32_t> order = vertices_by_position(mesh);
  auto* normals = new aiVector3D[vertices];
  std::vector<std::uint32_t> around;  // the faces at one position
  for (std::size_t run = 0; run < order.size();) {
    std::size_t end = run + 1;
    while (end < order.size() && same_position(mesh, order[run], order[end])) ++end;
    around.clear();
    for (std::size_t i = run; i < end; ++i) {
      around.insert(around.end(), faces.begin() + start[order[i]], faces.begin() + start[order[i] + 1]);
    }
    for (std::size_t i = run; i < end; ++i) {
      const std::uint32_t v = order[i];
      if (start[v] == start[v + 1]) {
        normals[v] = aiVector3D(0, 0, 1);  // on no face: a lone point
        continue;
      }
      // The lowest-numbered face using this vertex sets the direction the others are measured
      // against.
      const aiVector3D& own = unit[faces[start[v]]];
      aiVector3D sum;
      for (const std::uint32_t f : around) {
        if (unit[f] * own >= crease) sum += weighted[f];
      }
      const float length = sum.Length();
      // Falls back to the face's own normal when the sum cancels out or overflows.
      normals[v] = std::isfinite(length) && length > 0 ? sum / length : own;
    }
    run = end;
  }
  delete[] mesh.mNormals;
  mesh.mNormals = normals;
}

}  // namespace qv
