/*
 * Turns an accessor index into a pointer, stride and count over the loaded buffer bytes, or into a
 * fault, and decodes single components from there. place_accessor does the bounds checking and
 * component() does none, so an element or component index must stay below the counts in the
 * AccessorData. That data points into the model's own buffers and holds only while they live
 * unchanged. A result with neither data nor fault means there is nothing to read here, which is
 * not an error.
 */
#include "info/accessor_data.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qv {
namespace {

template <class T>
T load(const unsigned char* p) {
  T v;
  // Offsets and strides come from the file, so p may not be aligned for T; copying the bytes
  // avoids a misaligned read.
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::string accessor_name(int index) { return "accessor " + std::to_string(index); }

}  // namespace

// Signed types have one more negative value than positive ones, so the lowest would land just
// under -1: a byte of -128 gives -128 / 127 = -1.008, which is raised to -1. Floats and unsigned
// ints come back unchanged even when marked normalized.
double accessor_value(const tinygltf::Accessor& accessor, double stored) {
  if (!accessor.normalized) return stored;
  switch (accessor.componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return std::max(stored / 127.0, -1.0);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return stored / 255.0;
    case TINYGLTF_COMPONENT_TYPE_SHORT: return std::max(stored / 32767.0, -1.0);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return stored / 65535.0;
    default: return stored;
  }
}

double AccessorData::component(std::size_t element, int which) const {
  const unsigned char* p = first + element * stride;
  double stored = 0;
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return load<float>(p + 4 * which);
    case TINYGLTF_COMPONENT_TYPE_BYTE: stored = load<std::int8_t>(p + which); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: stored = load<std::uint8_t>(p + which); break;
    case TINYGLTF_COMPONENT_TYPE_SHORT: stored = load<std::int16_t>(p + 2 * which); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: stored = load<std::uint16_t>(p + 2 * which); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: stored = load<std::uint32_t>(p + 4 * which); break;
    default: return 0;
  }
  if (!normalized) return stored;
  // accessor_value reads only these two fields, so a bare accessor is enough to share its scaling
  // rules.
  tinygltf::Accessor kind;
  kind.componentType = component_type;
  kind.normalized = true;
  return accessor_value(kind, stored);
}

AccessorPlace place_accessor(const tinygltf::Model& model, int index, const std::vector<bool>& unread_buffers) {
  if (index < 0 || std::size_t(index) >= model.accessors.size()) return {{}, accessor_name(index) + " does not exist"};
  const tinygltf::Accessor& accessor = model.accessors[std::size_t(index)];
  const int component_bytes = tinygltf::GetComponentSizeInBytes(std::uint32_t(accessor.componentType));
  const int components = tinygltf::GetNumComponentsInType(std::uint32_t(accessor.type));
  if (component_bytes <= 0 || components <= 0) return {{}, accessor_name(index) + " has an unknown type"};
  if (accessor.bufferView < 0) return {};  // zeros, or data an extension holds
  if (std::size_t(accessor.bufferView) >= model.bufferViews.size()) {
    return {{}, accessor_name(index) + " names buffer view " + std::to_string(accessor.bufferView) +
                    ", which does not exist"};
  }
  const tinygltf::BufferView& view = model.bufferViews[std::size_t(accessor.bufferView)];
  const std::size_t element = std::size_t(component_bytes) * std::size_t(components);
  // A byteStride of 0 means tightly packed: three floats give a stride of 12.
  const std::size_t stride = view.byteStride ? view.byteStride : element;
  // Room for whole elements from the accessor's offset to the view's end.
  std::size_t room = 0;
  // Each subtraction is guarded by the comparison before it, because these sizes are unsigned and
  // would wrap to a huge room.
  if (accessor.byteOffset <= view.byteLength && element <= view.byteLength - accessor.byteOffset) {
    // The last element needs only its own bytes, not a full stride: 28 bytes with elements of 12
    // and a stride of 16 give (28 - 0 - 12) / 16 + 1 = 2.
    room = (view.byteLength - accessor.byteOffset - element) / stride + 1;
  }
  if (accessor.count > room) {
    return {{}, accessor_name(index) + " declares " + std::to_string(accessor.count) + " elements, but buffer view " +
                    std::to_string(accessor.bufferView) + " (" + std::to_string(view.byteLength) +
                    " bytes) has room for " + std::to_string(room)};
  }
  // Tested after the count, so a count that overruns its view is a fault for compressed data too.
  if (view.extensions.count("EXT_meshopt_compression")) return {};  // decoded by the page, not here
  if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size()) {
    return {{}, "buffer view " + std::to_string(accessor.bufferView) + " names buffer " + std::to_string(view.buffer) +
                    ", which does not exist"};
  }
  // Must precede the range check below: an unread buffer lacks its real bytes, and its views would
  // be reported as lying outside it.
  if (std::size_t(view.buffer) < unread_buffers.size() && unread_buffers[std::size_t(view.buffer)]) return {};
  const std::vector<unsigned char>& buffer = model.buffers[std::size_t(view.buffer)].data;
  if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
    return {{}, "buffer view " + std::to_string(accessor.bufferView) + " (bytes " + std::to_string(view.byteOffset) +
                    " to " + std::to_string(view.byteOffset + view.byteLength) + ") lies outside buffer " +
                    std::to_string(view.buffer) + " (" + std::to_string(buffer.size()) + " bytes)"};
  }
  // Data that is present therefore has at least one element.
  if (accessor.count == 0) return {};
  AccessorData data;
  data.first = buffer.data() + view.byteOffset + accessor.byteOffset;
  data.stride = stride;
  data.count = accessor.count;
  data.component_type = accessor.componentType;
  data.components = components;
  data.normalized = accessor.normalized;
  return {data, ""};
}

}  // namespace qv
