// Where an accessor's elements lie in the loaded buffers, checked against
// its buffer view and that view's buffer, and how to read them. A count
// that does not fit (4,294,967,295 elements over 36 bytes) is a fault to
// report, never a number of vertices.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
struct Accessor;
}  // namespace tinygltf

namespace qv {

struct AccessorData {
  const unsigned char* first = nullptr;  // element 0
  std::size_t stride = 0;
  std::size_t count = 0;
  int component_type = 0;
  int components = 0;
  bool normalized = false;

  // Component `which` of element `element`, as the value it stands for.
  double component(std::size_t element, int which) const;
};

struct AccessorPlace {
  // The elements, when the file holds them readably; absent for data that
  // is compressed (Draco, meshopt), in an outside file, or not stored.
  std::optional<AccessorData> data;
  std::string fault;  // not empty: the accessor cannot lie where it says
};

// `unread_buffers[i]`: buffer i's bytes are not in the model (an outside file).
AccessorPlace place_accessor(const tinygltf::Model& model, int accessor, const std::vector<bool>& unread_buffers);

// A stored value as the accessor means it: normalized integers over their
// type's maximum (quantized positions store their min and max that way).
double accessor_value(const tinygltf::Accessor& accessor, double stored);

}  // namespace qv
