/*
 * Appends bytes to the model's first buffer and records views and accessors over them, returning
 * the index of each new entry.
 */
#include "convert/mesh_gltf_buffer.h"

namespace qv {

int add_buffer_view(tinygltf::Model& model, std::string_view bytes, int target) {
  if (model.buffers.empty()) model.buffers.emplace_back();
  std::vector<unsigned char>& data = model.buffers[0].data;
  // Pads with zeros to a multiple of four: 5 bytes grow to 8, while 8 stay 8.
  data.resize((data.size() + 3) / 4 * 4, 0);
  tinygltf::BufferView view;
  view.buffer = 0;
  // Taken after the padding and before the insert, so the offset points at the first new byte.
  view.byteOffset = data.size();
  view.byteLength = bytes.size();
  view.target = target;
  data.insert(data.end(), bytes.begin(), bytes.end());
  model.bufferViews.push_back(view);
  return int(model.bufferViews.size() - 1);
}

int add_accessor(tinygltf::Model& model, int view, int component_type, int type, std::size_t count,
                 std::vector<double> min, std::vector<double> max) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.componentType = component_type;
  accessor.type = type;
  accessor.count = count;
  accessor.minValues = std::move(min);
  accessor.maxValues = std::move(max);
  model.accessors.push_back(std::move(accessor));
  return int(model.accessors.size() - 1);
}

}  // namespace qv
