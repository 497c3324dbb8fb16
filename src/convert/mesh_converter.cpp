/*
 * Carries one mesh file through reading, turning into the common frame, and writing as a binary
 * glTF. Each stage relies on the one before, and `facts` is filled along the way, so it may hold a
 * format and problems even when an Error is returned. The output is opened only after the model is
 * built, so an unreadable source leaves an existing output file untouched.
 */
#include "convert/mesh_converter.h"

#include <fstream>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <tiny_gltf.h>

#include "convert/mesh_read.h"
#include "convert/mesh_to_gltf.h"
#include "convert/mesh_units.h"
#include "platform/os_error.h"

namespace qv {

Status convert_mesh(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step) {
  const MeshFormat* format = mesh_format(source);
  if (!format) return Error{"read " + source.string() + ": not a mesh format this program reads"};
  facts.format = std::string(format->name);
  if (step) step("reading " + facts.format);
  Result<MeshScene> read = read_mesh_scene(source, *format, facts.problems);
  if (!read) return Error{read.error()};
  aiScene& scene = *read.value().scene;
  const SourceFrame frame = source_frame(*format, scene, source, facts.problems);
  facts.source_unit = frame.unit;
  apply_frame(scene, frame);
  if (step) step("writing");
  const std::filesystem::path folder = std::filesystem::absolute(source).parent_path();
  tinygltf::Model model = scene_to_gltf(scene, source.stem().string(), folder, facts.problems);
  // `scene` refers into this memory and must not be used below.
  read.value().importer.reset();  // the scene is copied; its memory can go before the writing
  std::ofstream out(glb_out, std::ios::binary | std::ios::trunc);
  if (!out) return Error{"write " + glb_out.string() + ": " + os_error_text(errno)};
  tinygltf::TinyGLTF writer;
  bool written = false;
  try {
    written = writer.WriteGltfSceneToStream(&model, out, false, true);
  } catch (const std::exception& e) {
    return Error{"write " + glb_out.string() + ": " + e.what()};
  }
  // Closing flushes the last buffered bytes, so a write that fails only then still shows in the
  // check below.
  out.close();
  if (!written || !out) return Error{"write " + glb_out.string() + ": the disk refused the data"};
  return Done{};
}

}  // namespace qv
