/*
 * Answers whether the viewer draws an extension unaided by looking its name up in a fixed table
 * built into the program. No state is kept and no model is read, so the answer depends on the name
 * alone.
 */
#include "info/viewer_support.h"

#include <algorithm>
#include <iterator>

namespace qv {
namespace {

// The extensions the engine's glTF loader (7.54.3) implements, KTX2 textures
// (KHR_texture_basisu) through the viewer's own loader extension and the
// transcoder the program carries.
constexpr std::string_view OFFLINE[] = {
    "EXT_lights_ies",
    "EXT_lights_image_based",
    "EXT_mesh_gpu_instancing",
    "EXT_meshopt_compression",
    "EXT_texture_avif",
    "EXT_texture_webp",
    "KHR_animation_pointer",
    "KHR_draco_mesh_compression",
    "KHR_interactivity",
    "KHR_lights_punctual",
    "KHR_materials_anisotropy",
    "KHR_materials_clearcoat",
    "KHR_materials_diffuse_transmission",
    "KHR_materials_dispersion",
    "KHR_materials_emissive_strength",
    "KHR_materials_ior",
    "KHR_materials_iridescence",
    "KHR_materials_pbrSpecularGlossiness",
    "KHR_materials_sheen",
    "KHR_materials_specular",
    "KHR_materials_transmission",
    "KHR_materials_unlit",
    "KHR_materials_variants",
    "KHR_materials_volume",
    "KHR_mesh_quantization",
    "KHR_node_hoverability",
    "KHR_node_selectability",
    "KHR_node_visibility",
    "KHR_texture_basisu",
    "KHR_texture_transform",
    "KHR_xmp_json_ld",
    "MSFT_audio_emitter",
    "MSFT_lod",
    "MSFT_minecraftMesh",
    "MSFT_sRGBFactors",
};

}  // namespace

bool viewer_supports_offline(std::string_view extension) {
  // The whole name must match, case included: an unlisted name, a mere prefix or an empty string
  // gives false. The scan runs from end to end and does not rely on the table's order, so an entry
  // can be added anywhere.
  return std::find(std::begin(OFFLINE), std::end(OFFLINE), extension) != std::end(OFFLINE);
}

}  // namespace qv
