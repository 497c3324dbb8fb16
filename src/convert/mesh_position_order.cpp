/*
 * Sorts vertex numbers by position so that callers can handle each position as one run.
 */
#include "convert/mesh_position_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include <assimp/mesh.h>

namespace qv {
namespace {

// Bitwise comparison makes 0.0 and -0.0 different positions, while identical NaNs are equal.
struct PositionKey {
  std::uint32_t bits[3];
  explicit PositionKey(const aiVector3D& p) { std::memcpy(bits, &p.x, sizeof bits); }
  auto operator<=>(const PositionKey&) const = default;
};
// The memcpy reads y and z through the address of x, which needs three floats without padding.
static_assert(sizeof(aiVector3D) == 3 * sizeof(float));

}  // namespace

std::vector<std::uint32_t> vertices_by_position(const aiMesh& mesh) {
  std::vector<std::uint32_t> order(mesh.mNumVertices);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto by_position = PositionKey(mesh.mVertices[a]) <=> PositionKey(mesh.mVertices[b]);
    // Ties go to the lower number, so each run lists its vertices in ascending order, which
    // join_identical_vertices relies on.
    return by_position < 0 || (by_position == 0 && a < b);
  });
  return order;
}

bool same_position(const aiMesh& mesh, std::uint32_t a, std::uint32_t b) {
  return PositionKey(mesh.mVertices[a]) == PositionKey(mesh.mVertices[b]);
}

}  // namespace qv
