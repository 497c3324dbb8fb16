/*
 * Loads a binary glTF and condenses it into one GlbFacts: counts, textures, bounds and problems.
 * The order of steps matters. The accessor checks run first, because the broken ones they mark are
 * left out of the vertex and triangle counts. The walk of the opening scene then yields mesh
 * instances, which pick from the per-mesh totals to give the drawn counts and also feed the world
 * box. One ProblemList is passed along, and later steps ask it whether an error has already been
 * found.
 */
#include "info/glb_facts.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "info/glb_model.h"
#include "info/image_size.h"
#include "info/model_checks.h"
#include "info/scene_walk.h"
#include "info/viewer_support.h"

namespace qv {
namespace {

// ---- counting ---------------------------------------------------------------

template <class T>
const T* at(const std::vector<T>& list, int index) {
  // Null for any index outside the list, including the -1 that tinygltf uses for a reference that
  // is not set, so callers need one test for both cases.
  return index >= 0 && std::size_t(index) < list.size() ? &list[std::size_t(index)] : nullptr;
}

// `n`: the number of indices, or of vertices when the primitive has none.
std::uint64_t triangles_of(const tinygltf::Primitive& primitive, std::uint64_t n) {
  // A negative mode counts as unset and falls back to triangles, the glTF default. Seven indices
  // make 7 / 3 = 2 triangles, while a strip or fan of five makes 3; the n >= 3 test keeps the
  // unsigned subtraction from wrapping.
  switch (primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode) {
    case TINYGLTF_MODE_TRIANGLES: return n / 3;
    case TINYGLTF_MODE_TRIANGLE_STRIP:
    case TINYGLTF_MODE_TRIANGLE_FAN: return n >= 3 ? n - 2 : 0;
    default: return 0;  // points and lines
  }
}

struct Totals {
  std::uint64_t vertices = 0, triangles = 0;
};

// Each mesh's vertices and triangles; accessors that do not fit count nothing.
std::vector<Totals> mesh_totals(const tinygltf::Model& model, const MeshData& data, GlbFacts& facts) {
  // One entry per mesh, in model order, so that a mesh index from the scene walk can be used on it
  // directly.
  std::vector<Totals> totals(model.meshes.size());
  const auto fits = [&](int index) -> const tinygltf::Accessor* {
    const tinygltf::Accessor* accessor = at(model.accessors, index);
    // The null test has to come first: it proves the index in range before broken_accessors is
    // read with it.
    return accessor && !data.broken_accessors[std::size_t(index)] ? accessor : nullptr;
  };
  for (std::size_t m = 0; m < model.meshes.size(); ++m) {
    for (const tinygltf::Primitive& primitive : model.meshes[m].primitives) {
      ++facts.primitives;
      std::uint64_t vertices = 0, n = 0;
      const auto position = primitive.attributes.find("POSITION");
      if (position != primitive.attributes.end()) {
        if (const tinygltf::Accessor* accessor = fits(position->second)) vertices = accessor->count;
      }
      n = vertices;
      if (primitive.indices >= 0) {
        const tinygltf::Accessor* indices = fits(primitive.indices);
        // Indices that do not fit give no triangles; falling back to the vertex count would treat
        // the primitive as if it had no indices.
        n = indices ? indices->count : 0;
      }
      // Vertices are added per primitive, so two primitives that share a POSITION accessor count
      // its vertices twice. A quad with 4 vertices and 6 indices adds 4 vertices and 2 triangles.
      totals[m].vertices += vertices;
      totals[m].triangles += triangles_of(primitive, n);
    }
    facts.vertices += totals[m].vertices;
    facts.triangles += totals[m].triangles;
  }
  return totals;
}

// ---- textures ---------------------------------------------------------------

// The image a texture draws: `source`, or the one a texture extension
// (KTX2, WebP, AVIF, DDS) names in its place.
int texture_image(const tinygltf::Texture& texture) {
  // A plain source wins over any extension. The result may be -1 or out of range, which the
  // caller's at() turns into null.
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
  // The offset is compared first so that the subtraction cannot wrap; adding offset and length
  // instead could overflow.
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
  // Without an image only the texture's own name is known; the size stays absent and the byte
  // count 0.
  if (!image) return fact;
  if (fact.name.empty()) fact.name = image->name;
  fact.mime_type = image->mimeType;
  std::string_view bytes;
  // A buffer view takes precedence over a URI, so an image that has both is measured from the file
  // and not marked external.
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

// ---- offline ----------------------------------------------------------------

std::vector<std::string> offline_problems(const LoadedModel& loaded) {
  const tinygltf::Model& model = loaded.model;
  std::vector<std::string> problems;
  // These strings are kept apart from the ProblemList, so an entry here does not by itself set
  // has_error.
  for (const std::string& extension : model.extensionsRequired) {
    if (!viewer_supports_offline(extension)) {
      problems.push_back("required extension " + extension + " is not supported offline");
    }
  }
  // The preview serves the .glb alone: a file beside it is never reachable.
  for (const OutsideBuffer& buffer : loaded.outside_buffers) {
    problems.push_back("buffer refers to outside file " + buffer.uri);
  }
  // Goes through the images rather than the textures, so an outside image is listed even when no
  // texture uses it.
  for (const tinygltf::Image& image : model.images) {
    if (image.bufferView < 0 && !image.uri.empty() && !is_data_uri(image.uri)) {
      problems.push_back("image refers to outside file " + image.uri);
    }
  }
  return problems;
}

std::string no_bounds_reason(const SceneWalk& walk, const WorldBox& box, const ProblemList& problems) {
  // The first test that matches gives the reason, so the order matters: a missing scene or an
  // empty one explains absent bounds better than the vaguer answers further down.
  if (!walk.has_scene) return "the page opens no scene";
  if (walk.instances.empty()) return "no node in the scene has a mesh";
  if (box.left_out > 0) return "its positions are not finite";
  if (problems.has_error()) return "see the problems below";
  return "no positions";
}

}  // namespace

// Returns an Error only when the model cannot be loaded at all. Faults found later go into
// facts.problems and the other facts are still filled in, so a caller must look at has_error or
// the problems as well.
Result<GlbFacts> read_glb_facts(std::string_view bytes) {
  Result<LoadedModel> loaded = load_glb_model(bytes);
  if (!loaded) return Error{loaded.error()};
  const tinygltf::Model& model = loaded.value().model;
  GlbFacts facts;
  // Counts only the bytes passed in; a caller that knows the size on disk replaces it, as
  // glb_report does.
  facts.file_bytes = bytes.size();
  facts.version = model.asset.version;
  facts.generator = model.asset.generator;
  facts.scenes = model.scenes.size();
  facts.nodes = model.nodes.size();
  facts.meshes = model.meshes.size();
  facts.materials = model.materials.size();
  facts.animations = model.animations.size();

  ProblemList problems;
  const MeshData data = readable_mesh_data(loaded.value(), problems);
  const std::vector<Totals> totals = mesh_totals(model, data, facts);
  const SceneWalk walk = walk_opening_scene(model, problems);
  for (const MeshInstance& instance : walk.instances) {
    // A mesh counts once per instance: 100 triangles named by three nodes add 300 here but 100 to
    // facts.triangles. Each instance.mesh must be a valid mesh index.
    facts.drawn_vertices += totals[std::size_t(instance.mesh)].vertices;
    facts.drawn_triangles += totals[std::size_t(instance.mesh)].triangles;
  }
  // Skipped after an error, since a broken accessor counts as nothing and may itself be why the
  // total is 0.
  if (walk.has_scene && facts.drawn_vertices == 0 && !problems.has_error()) {
    problems.warning("the scene that opens draws nothing");
  }
  const WorldBox box = world_box(model, walk.instances, data);
  facts.bounds = box.box;
  if (!facts.bounds) facts.no_bounds_reason = no_bounds_reason(walk, box, problems);

  for (const tinygltf::Texture& texture : model.textures) facts.textures.push_back(texture_fact(model, texture));
  facts.extensions_used = model.extensionsUsed;
  facts.extensions_required = model.extensionsRequired;
  facts.offline_problems = offline_problems(loaded.value());
  // Copied after the steps that are handed the ProblemList; a check that adds to it must run
  // before this line.
  facts.problems = problems.listed();
  facts.has_error = problems.has_error();
  return facts;
}

}  // namespace qv
