// The one buffer of a .glb being built: byte ranges appended to it as
// buffer views, and accessors over them.
#pragma once

#include <string_view>
#include <vector>

#include <tiny_gltf.h>

namespace qv {

// Appends `bytes` to buffer 0 of `model` (made when missing) as a new
// buffer view, four-byte aligned; returns its index. `target` is
// TINYGLTF_TARGET_ARRAY_BUFFER, ..._ELEMENT_ARRAY_BUFFER or 0.
int add_buffer_view(tinygltf::Model& model, std::string_view bytes, int target);

// An accessor of `count` elements over a whole buffer view.
int add_accessor(tinygltf::Model& model, int view, int component_type, int type, std::size_t count,
                 std::vector<double> min = {}, std::vector<double> max = {});

template <class T>
std::string_view as_bytes(const std::vector<T>& values) {
  return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)};
}

}  // namespace qv
