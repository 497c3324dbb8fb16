// A mesh's vertices in order of their positions, so that the vertices one
// position holds (the corners of the faces that meet there) lie side by side.
#pragma once

#include <cstdint>
#include <vector>

struct aiMesh;

namespace qv {

// Positions are compared by their bits: a strict order even for values that
// are not numbers, and equal exactly where the file repeated a corner.
std::vector<std::uint32_t> vertices_by_position(const aiMesh& mesh);

bool same_position(const aiMesh& mesh, std::uint32_t a, std::uint32_t b);

}  // namespace qv
