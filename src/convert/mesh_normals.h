// Normals for a triangle mesh that has none (or only zero ones, as many STL
// writers leave them).
#pragma once

struct aiMesh;

namespace qv {

// Each vertex takes the area-weighted normals of the faces around its
// position that turn less than `crease_degrees` from its own face, so curved
// surfaces shade smooth and a box keeps its edges. One sort of the vertices
// by position and a pass over the faces: assimp's own step, which searches
// space around each vertex, took 4.7 minutes on a 10-million-triangle STL.
void make_normals(aiMesh& mesh, float crease_degrees);

}  // namespace qv
