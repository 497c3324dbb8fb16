// A node's placement as glTF defines it: its matrix, or translation,
// rotation (a unit quaternion) and scale, composed T * R * S.
#pragma once

#include <array>

namespace tinygltf {
class Node;
}

namespace qv {

using Matrix = std::array<double, 16>;  // column-major, as glTF stores it

Matrix identity_matrix();
Matrix multiply(const Matrix& a, const Matrix& b);
Matrix local_matrix(const tinygltf::Node& node);
// The point `p` carried by `m`.
std::array<double, 3> transform_point(const Matrix& m, const std::array<double, 3>& p);

}  // namespace qv
