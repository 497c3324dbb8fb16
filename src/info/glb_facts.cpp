#include "info/glb_facts.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "info/glb_compat.h"
#include "info/image_size.h"
#include "info/viewer_support.h"

namespace qv {
namespace {

// ---- loading ----------------------------------------------------------------

// A model names outside files by URI; `info` opens none of them, so a .glb
// that points at /etc/passwd or an http:// address reads nothing from there.
// Every name "exists", so the read below is where the loader stops, with a
// reason that says so (not "file not found" for a file that is there).
bool any_file_exists(const std::string&, void*) { return true; }
std::string path_as_given(const std::string& path, void*) { return path; }
bool refuse_read(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
  if (err) *err = "outside files are not read";
  return false;
}
bool refuse_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "info writes nothing";
  return false;
}

// Pixels are never decoded: sizes come from the image headers afterwards,
// once the buffer views have been checked against their buffers.
bool skip_pixels(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                 const unsigned char*, int, void*) {
  image->width = -1;
  image->height = -1;
  return true;
}

std::string first_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ';');
  return text;
}

Result<tinygltf::Model> load_model(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "glTF") {
    return Error{"not a binary glTF (.glb) file: it does not begin with \"glTF\""};
  }
  if (bytes.size() > std::numeric_limits<unsigned int>::max()) return Error{"file larger than 4 GB"};
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&any_file_exists, &path_as_given, &refuse_read, &refuse_write, nullptr});
  loader.SetImageLoader(&skip_pixels, nullptr);
  // Real models nest a handful of levels; extras may add a few more.
  constexpr int kMaxDepth = 200;
  if (json_chunk_too_deep(bytes, kMaxDepth)) {
    return Error{"the JSON chunk nests deeper than " + std::to_string(kMaxDepth) + " levels"};
  }
  const std::optional<std::string> adjusted = loader_compatible_glb(bytes);
  if (adjusted) bytes = *adjusted;
  tinygltf::Model model;
  std::string err, warn;
  bool ok = false;
  try {
    ok = loader.LoadBinaryFromMemory(&model, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), "", tinygltf::REQUIRE_VERSION);
  } catch (const std::exception& e) {
    // The loader indexes with at() in places where a file can lie.
    return Error{std::string("the glTF could not be read (") + e.what() + ")"};
  }
  if (!ok) return Error{err.empty() ? std::string("the glTF could not be read") : first_line(err)};
  return model;
}

// ---- counting ---------------------------------------------------------------

template <class T>
const T* at(const std::vector<T>& list, int index) {
  return index >= 0 && std::size_t(index) < list.size() ? &list[std::size_t(index)] : nullptr;
}

std::uint64_t triangles_of(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                           std::uint64_t vertex_count) {
  std::uint64_t n = vertex_count;
  if (const tinygltf::Accessor* indices = at(model.accessors, primitive.indices)) n = indices->count;
  switch (primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode) {
    case TINYGLTF_MODE_TRIANGLES: return n / 3;
    case TINYGLTF_MODE_TRIANGLE_STRIP:
    case TINYGLTF_MODE_TRIANGLE_FAN: return n >= 3 ? n - 2 : 0;
    default: return 0;  // points and lines
  }
}

void count_geometry(const tinygltf::Model& model, GlbFacts& facts) {
  for (const tinygltf::Mesh& mesh : model.meshes) {
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
      ++facts.primitives;
      std::uint64_t vertices = 0;
      const auto position = primitive.attributes.find("POSITION");
      if (position != primitive.attributes.end()) {
        if (const tinygltf::Accessor* accessor = at(model.accessors, position->second)) {
          vertices = accessor->count;
        }
      }
      facts.vertices += vertices;
      facts.triangles += triangles_of(model, primitive, vertices);
    }
  }
}

// ---- textures ---------------------------------------------------------------

// The image a texture draws: `source`, or the one a texture extension
// (KTX2, WebP, AVIF, DDS) names in its place.
int texture_image(const tinygltf::Texture& texture) {
  if (texture.source >= 0) return texture.source;
  for (const auto& [name, value] : texture.extensions) {
    if (value.IsObject() && value.Has("source") && value.Get("source").IsNumber()) {
      return value.Get("source").GetNumberAsInt();
    }
  }
  return -1;
}

// The bytes of a buffer view, or empty when the view does not lie inside its buffer.
std::string_view view_bytes(const tinygltf::Model& model, int view_index) {
  const tinygltf::BufferView* view = at(model.bufferViews, view_index);
  if (!view) return {};
  const tinygltf::Buffer* buffer = at(model.buffers, view->buffer);
  if (!buffer || view->byteOffset > buffer->data.size() ||
      view->byteLength > buffer->data.size() - view->byteOffset) {
    return {};
  }
  return {reinterpret_cast<const char*>(buffer->data.data()) + view->byteOffset, view->byteLength};
}

bool is_data_uri(const std::string& uri) { return uri.rfind("data:", 0) == 0; }

TextureFact texture_fact(const tinygltf::Model& model, const tinygltf::Texture& texture) {
  TextureFact fact;
  fact.name = texture.name;
  const tinygltf::Image* image = at(model.images, texture_image(texture));
  if (!image) return fact;
  if (fact.name.empty()) fact.name = image->name;
  fact.mime_type = image->mimeType;
  std::string_view bytes;
  if (image->bufferView >= 0) {
    bytes = view_bytes(model, image->bufferView);
  } else if (!image->uri.empty() && !is_data_uri(image->uri)) {
    fact.external = true;
  }
  // A data: URI image was decoded by the loader but not kept; its size
  // stays unknown rather than decoding the URI a second time.
  fact.bytes = bytes.size();
  if (std::optional<PixelSize> size = image_pixel_size(bytes)) {
    fact.width = size->width;
    fact.height = size->height;
  }
  return fact;
}

// ---- bounds -----------------------------------------------------------------

using Matrix = std::array<double, 16>;  // column-major, as glTF stores it

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      m[col * 4 + row] = sum;
    }
  }
  return m;
}

Matrix local_matrix(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    Matrix m{};
    std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
    return m;
  }
  const auto& t = node.translation;
  const auto& r = node.rotation;
  const auto& s = node.scale;
  const double tx = t.size() == 3 ? t[0] : 0, ty = t.size() == 3 ? t[1] : 0, tz = t.size() == 3 ? t[2] : 0;
  const double x = r.size() == 4 ? r[0] : 0, y = r.size() == 4 ? r[1] : 0, z = r.size() == 4 ? r[2] : 0,
               w = r.size() == 4 ? r[3] : 1;
  const double sx = s.size() == 3 ? s[0] : 1, sy = s.size() == 3 ? s[1] : 1, sz = s.size() == 3 ? s[2] : 1;
  // T * R * S, with R from the unit quaternion (x, y, z, w).
  return {(1 - 2 * (y * y + z * z)) * sx, 2 * (x * y + z * w) * sx, 2 * (x * z - y * w) * sx, 0,
          2 * (x * y - z * w) * sy, (1 - 2 * (x * x + z * z)) * sy, 2 * (y * z + x * w) * sy, 0,
          2 * (x * z + y * w) * sz, 2 * (y * z - x * w) * sz, (1 - 2 * (x * x + y * y)) * sz, 0,
          tx, ty, tz, 1};
}

// The accessor's own box: its min and max, which glTF requires of POSITION;
// a file that leaves them out has its float positions read instead.
// Quantized positions (KHR_mesh_quantization) state min and max as stored
// integers; a normalized accessor's values are those over the type's maximum.
double normalized(const tinygltf::Accessor& accessor, double stored) {
  if (!accessor.normalized) return stored;
  switch (accessor.componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return std::max(stored / 127.0, -1.0);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return stored / 255.0;
    case TINYGLTF_COMPONENT_TYPE_SHORT: return std::max(stored / 32767.0, -1.0);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return stored / 65535.0;
    default: return stored;
  }
}

std::optional<Bounds> accessor_box(const tinygltf::Model& model, const tinygltf::Accessor& accessor) {
  if (accessor.minValues.size() >= 3 && accessor.maxValues.size() >= 3) {
    Bounds box;
    for (int axis = 0; axis < 3; ++axis) {
      box.min[axis] = normalized(accessor, accessor.minValues[std::size_t(axis)]);
      box.max[axis] = normalized(accessor, accessor.maxValues[std::size_t(axis)]);
    }
    return box;
  }
  if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || accessor.type != TINYGLTF_TYPE_VEC3 ||
      accessor.sparse.isSparse || accessor.count == 0) {
    return std::nullopt;
  }
  const std::string_view view = view_bytes(model, accessor.bufferView);
  const tinygltf::BufferView* buffer_view = at(model.bufferViews, accessor.bufferView);
  if (view.empty() || !buffer_view) return std::nullopt;
  const std::size_t stride = buffer_view->byteStride ? buffer_view->byteStride : 12;
  if (stride < 12 || accessor.byteOffset > view.size() ||
      (accessor.count - 1) > (view.size() - accessor.byteOffset - 12) / stride ||
      view.size() - accessor.byteOffset < 12) {
    return std::nullopt;
  }
  Bounds box{{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
  for (std::size_t i = 0; i < accessor.count; ++i) {
    float p[3];
    std::memcpy(p, view.data() + accessor.byteOffset + i * stride, sizeof p);
    for (int axis = 0; axis < 3; ++axis) {
      box.min[axis] = std::min(box.min[axis], double(p[axis]));
      box.max[axis] = std::max(box.max[axis], double(p[axis]));
    }
  }
  return box;
}

void add_corners(const Bounds& box, const Matrix& world, std::optional<Bounds>& total) {
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {corner & 1 ? box.max[0] : box.min[0], corner & 2 ? box.max[1] : box.min[1],
                         corner & 4 ? box.max[2] : box.min[2]};
    double q[3];
    for (int row = 0; row < 3; ++row) {
      q[row] = world[row] * p[0] + world[4 + row] * p[1] + world[8 + row] * p[2] + world[12 + row];
    }
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) continue;
    if (!total) total = Bounds{{q[0], q[1], q[2]}, {q[0], q[1], q[2]}};
    for (int axis = 0; axis < 3; ++axis) {
      total->min[axis] = std::min(total->min[axis], q[axis]);
      total->max[axis] = std::max(total->max[axis], q[axis]);
    }
  }
}

// The nodes the viewer shows: the default scene's, else the first scene's,
// else every node that is nobody's child.
std::vector<int> root_nodes(const tinygltf::Model& model) {
  if (const tinygltf::Scene* scene = at(model.scenes, model.defaultScene >= 0 ? model.defaultScene : 0)) {
    return scene->nodes;
  }
  std::vector<bool> is_child(model.nodes.size(), false);
  for (const tinygltf::Node& node : model.nodes) {
    for (int child : node.children) {
      if (at(model.nodes, child)) is_child[std::size_t(child)] = true;
    }
  }
  std::vector<int> roots;
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    if (!is_child[i]) roots.push_back(int(i));
  }
  return roots;
}

std::optional<Bounds> world_bounds(const tinygltf::Model& model) {
  std::optional<Bounds> total;
  // A node belongs to one parent at most; visiting each once also stops a
  // file whose children lists form a loop.
  std::vector<bool> visited(model.nodes.size(), false);
  std::vector<std::pair<int, Matrix>> stack;
  for (int root : root_nodes(model)) stack.emplace_back(root, identity());
  while (!stack.empty()) {
    const auto [index, parent] = stack.back();
    stack.pop_back();
    const tinygltf::Node* node = at(model.nodes, index);
    if (!node || visited[std::size_t(index)]) continue;
    visited[std::size_t(index)] = true;
    const Matrix world = multiply(parent, local_matrix(*node));
    if (const tinygltf::Mesh* mesh = at(model.meshes, node->mesh)) {
      for (const tinygltf::Primitive& primitive : mesh->primitives) {
        const auto position = primitive.attributes.find("POSITION");
        if (position == primitive.attributes.end()) continue;
        const tinygltf::Accessor* accessor = at(model.accessors, position->second);
        if (!accessor) continue;
        if (std::optional<Bounds> box = accessor_box(model, *accessor)) add_corners(*box, world, total);
      }
    }
    for (int child : node->children) stack.emplace_back(child, world);
  }
  return total;
}

// ---- offline ----------------------------------------------------------------

std::vector<std::string> offline_problems(const tinygltf::Model& model) {
  std::vector<std::string> problems;
  for (const std::string& extension : model.extensionsRequired) {
    if (!viewer_supports_offline(extension)) {
      problems.push_back("required extension " + extension + " is not supported offline");
    }
  }
  // The preview serves the .glb alone: an image beside it is never
  // reachable. (A buffer beside it already failed the load.)
  for (const tinygltf::Image& image : model.images) {
    if (image.bufferView < 0 && !image.uri.empty() && !is_data_uri(image.uri)) {
      problems.push_back("image refers to outside file " + image.uri);
    }
  }
  return problems;
}

}  // namespace

Result<GlbFacts> read_glb_facts(std::string_view bytes) {
  Result<tinygltf::Model> loaded = load_model(bytes);
  if (!loaded) return Error{loaded.error()};
  const tinygltf::Model& model = loaded.value();
  GlbFacts facts;
  facts.file_bytes = bytes.size();
  facts.version = model.asset.version;
  facts.generator = model.asset.generator;
  facts.scenes = model.scenes.size();
  facts.nodes = model.nodes.size();
  facts.meshes = model.meshes.size();
  facts.materials = model.materials.size();
  facts.animations = model.animations.size();
  count_geometry(model, facts);
  for (const tinygltf::Texture& texture : model.textures) facts.textures.push_back(texture_fact(model, texture));
  facts.bounds = world_bounds(model);
  facts.extensions_used = model.extensionsUsed;
  facts.extensions_required = model.extensionsRequired;
  facts.offline_problems = offline_problems(model);
  return facts;
}

}  // namespace qv
