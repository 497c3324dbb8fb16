// One vertex for each set of identical corners, as indexed meshes share them.
#pragma once

struct aiMesh;

namespace qv {

// Corners alike in position, normal, texture coordinates and colours become
// one vertex, the faces renumbered, the vertices kept in their first order.
// assimp's own step held 6 GB for a 10-million-triangle STL; this holds
// three numbers per vertex beside the mesh. Bone weights and morph targets,
// which the .glb does not carry, are left naming the old vertices.
void join_identical_vertices(aiMesh& mesh);

}  // namespace qv
