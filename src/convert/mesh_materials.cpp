/*
 * Turns each assimp material into a glTF one, appending the images it uses to the model's buffer.
 * add_materials makes one Textures for the whole scene and passes it to pbr_material for each
 * material in turn. That asks it for textures by type, and each path is looked up, checked and
 * stored once, however many materials name it. An image that cannot be used costs a line in the
 * problems and leaves its slot at -1, while the material itself is still written.
 */
#include "convert/mesh_materials.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <assimp/material.h>
#include <assimp/scene.h>

#include "convert/gltf_image_type.h"
#include "convert/gltf_side_file.h"
#include "convert/mesh_gltf_buffer.h"
#include "convert/mesh_names.h"
#include "platform/files.h"

namespace qv {
namespace {

// NaN and infinities become 0, since std::clamp would let a NaN through into the JSON.
double unit_clamp(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// Holds references to the caller's model and problems, so it must not outlive them; texture()
// writes straight into both.
struct Textures {
  tinygltf::Model& model;
  const aiScene& scene;
  std::filesystem::path folder;
  std::vector<std::string>& problems;
  std::map<std::string, int> by_path;  // as the material wrote it; -1 when dropped

  // The file a material names: as written if it lies in the folder, else
  // its bare name beside the model (writers keep their own machine's
  // absolute paths, "C:\\textures\\wood.jpg").
  Result<std::filesystem::path> find_file(std::string written) {
    if (written.rfind("file://", 0) == 0) written.erase(0, 7);
    std::replace(written.begin(), written.end(), '\\', '/');
    Result<std::filesystem::path> as_written = side_file(folder, written);
    if (as_written) return as_written;
    // With "C:/textures/wood.jpg" the second try is "wood.jpg". A name without a slash has no
    // second try, and when both fail the error reported is that of the path as written.
    const std::size_t slash = written.find_last_of("/\\");
    if (slash == std::string::npos) return as_written;
    Result<std::filesystem::path> bare = side_file(folder, written.substr(slash + 1));
    return bare ? bare : as_written;
  }

  Result<std::string> image_bytes(const std::string& written) {
    // In assimp a height of 0 marks an image still in its compressed file form, with mWidth
    // holding its size in bytes, not pixels.
    if (const aiTexture* embedded = scene.GetEmbeddedTexture(written.c_str())) {
      if (embedded->mHeight != 0) return Error{"its pixels are stored uncompressed, which is not carried over"};
      return std::string(reinterpret_cast<const char*>(embedded->pcData), embedded->mWidth);
    }
    // A leading '*' is assimp's way of naming an embedded image by number, so it is not looked for
    // on disk.
    if (!written.empty() && written[0] == '*') return Error{"the file holds no such embedded image"};
    Result<std::filesystem::path> file = find_file(written);
    if (!file) return Error{file.error()};
    return read_file(file.value().string());
  }

  // Returns an index into model.textures, or -1 when the image is dropped.
  int texture(const std::string& written) {
    if (auto known = by_path.find(written); known != by_path.end()) return known->second;
    // The entry is made and set to -1 before the work starts, so each early return below leaves
    // the failure remembered and a second material naming the path adds no second problem. The
    // reference stays good because a std::map does not move its entries.
    int& index = by_path[written];
    index = -1;
    Result<std::string> bytes = image_bytes(written);
    const std::string shown = "texture \"" + utf8_name(written) + "\"";
    if (!bytes) {
      problems.push_back(shown + " is dropped: " + bytes.error());
      return index;
    }
    // The type comes from the bytes, not from the file's extension, so a misnamed image still gets
    // the right one.
    const std::string mime = image_mime(bytes.value());
    if (!gltf_image_mime(mime)) {
      problems.push_back(shown + " is dropped: not a PNG, JPEG, WebP or KTX2 image");
      return index;
    }
    // One sampler serves all textures made here, made with the first image that is kept; each
    // texture refers to it as index 0.
    if (model.samplers.empty()) {
      tinygltf::Sampler sampler;
      sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
      sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
      model.samplers.push_back(sampler);
    }
    tinygltf::Image image;
    // Target 0 leaves the view without a vertex or index binding, as image data needs none.
    image.bufferView = add_buffer_view(model, bytes.value(), 0);
    image.mimeType = mime;
    model.images.push_back(std::move(image));
    tinygltf::Texture texture;
    texture.sampler = 0;
    texture.source = int(model.images.size() - 1);
    if (mime == "image/webp" || mime == "image/ktx2") {
      // Both need an extension to be a texture's source.
      const std::string extension = mime == "image/webp" ? "EXT_texture_webp" : "KHR_texture_basisu";
      tinygltf::Value::Object source{{"source", tinygltf::Value(texture.source)}};
      texture.extensions[extension] = tinygltf::Value(source);
      // In tinygltf -1 means unset: the image is now named by the extension alone. With no
      // fallback image, the extension must be listed as required as well as used.
      texture.source = -1;
      if (std::find(model.extensionsUsed.begin(), model.extensionsUsed.end(), extension) == model.extensionsUsed.end()) {
        model.extensionsUsed.push_back(extension);
        model.extensionsRequired.push_back(extension);
      }
    }
    model.textures.push_back(std::move(texture));
    index = int(model.textures.size() - 1);
    return index;
  }

  // Takes only the first texture of the type; -1 covers both no texture and an empty path.
  int material_texture(const aiMaterial& material, aiTextureType type) {
    aiString path;
    if (material.GetTexture(type, 0, &path) != aiReturn_SUCCESS || path.length == 0) return -1;
    return texture(path.C_Str());
  }
};

// Looks at colour set 0 alone, and one mesh that has it is enough for the material.
bool uses_vertex_colours(const aiScene& scene, unsigned material) {
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    if (scene.mMeshes[i]->mMaterialIndex == material && scene.mMeshes[i]->HasVertexColors(0)) return true;
  }
  return false;
}

tinygltf::Material pbr_material(const aiMaterial& source, bool vertex_colours, Textures& textures) {
  tinygltf::Material out;
  aiString name;
  if (source.Get(AI_MATKEY_NAME, name) == aiReturn_SUCCESS) out.name = utf8_name(name.C_Str());
  aiColor4D colour(0.8f, 0.8f, 0.8f, 1.0f);
  // The base colour wins, then the diffuse colour with alpha 1; with neither, the 0.8 grey above
  // stays.
  if (source.Get(AI_MATKEY_BASE_COLOR, colour) != aiReturn_SUCCESS) {
    aiColor3D diffuse(0.8f, 0.8f, 0.8f);
    if (source.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == aiReturn_SUCCESS) colour = aiColor4D(diffuse.r, diffuse.g, diffuse.b, 1);
  }
  float opacity = 1;
  // A wholly invisible surface is likelier a writer's default than a wish.
  if (source.Get(AI_MATKEY_OPACITY, opacity) == aiReturn_SUCCESS && opacity > 0 && opacity < 1) colour.a *= opacity;
  // The fallback to diffuse also applies when a base colour image was named but dropped.
  int base_texture = textures.material_texture(source, aiTextureType_BASE_COLOR);
  if (base_texture < 0) base_texture = textures.material_texture(source, aiTextureType_DIFFUSE);
  // glTF multiplies the texture (and vertex colours) by the factor: a black
  // factor beside a texture, or assimp's grey default beside colours the
  // vertices carry, would hide them.
  const bool black = colour.r == 0 && colour.g == 0 && colour.b == 0;
  // Only the colour turns white and the alpha is kept: black at alpha 0.5 beside a texture becomes
  // (1, 1, 1, 0.5). This must come after the texture lookup, since a dropped texture leaves black
  // as it is.
  if ((base_texture >= 0 && black) || (vertex_colours && std::string_view(out.name) == AI_DEFAULT_MATERIAL_NAME)) {
    colour = aiColor4D(1, 1, 1, colour.a);
  }
  out.pbrMetallicRoughness.baseColorFactor = {unit_clamp(colour.r), unit_clamp(colour.g), unit_clamp(colour.b),
                                              unit_clamp(colour.a)};
  out.pbrMetallicRoughness.baseColorTexture.index = base_texture;
  float metallic = 0, roughness = 0.5f;
  // The results can be ignored because a missing property leaves the default in place.
  source.Get(AI_MATKEY_METALLIC_FACTOR, metallic);
  source.Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness);
  out.pbrMetallicRoughness.metallicFactor = unit_clamp(metallic);
  out.pbrMetallicRoughness.roughnessFactor = unit_clamp(roughness);
  out.normalTexture.index = textures.material_texture(source, aiTextureType_NORMALS);
  aiColor3D emissive(0, 0, 0);
  if (source.Get(AI_MATKEY_COLOR_EMISSIVE, emissive) == aiReturn_SUCCESS && !emissive.IsBlack()) {
    out.emissiveFactor = {unit_clamp(emissive.r), unit_clamp(emissive.g), unit_clamp(emissive.b)};
  }
  int two_sided = 0;
  if (source.Get(AI_MATKEY_TWOSIDED, two_sided) == aiReturn_SUCCESS) out.doubleSided = two_sided != 0;
  // Without BLEND, glTF's default mode is opaque and ignores alpha. Only the clamped factor
  // decides here; the image's own alpha is not looked at.
  if (out.pbrMetallicRoughness.baseColorFactor[3] < 1) out.alphaMode = "BLEND";
  return out;
}

}  // namespace

void add_materials(tinygltf::Model& model, const aiScene& scene, const std::filesystem::path& folder,
                   std::vector<std::string>& problems) {
  // Shared by the whole loop, so that materials naming the same path get the same texture index.
  Textures textures{model, scene, folder, problems, {}};
  for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
    // Every material is appended, even one that lost its textures, because meshes refer to
    // materials by position.
    model.materials.push_back(pbr_material(*scene.mMaterials[i], uses_vertex_colours(scene, i), textures));
  }
}

}  // namespace qv
