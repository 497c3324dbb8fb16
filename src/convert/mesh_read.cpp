#include "convert/mesh_read.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "convert/mesh_folder_io.h"
#include "convert/mesh_head_check.h"
#include "convert/mesh_join.h"
#include "convert/mesh_normals.h"
#include "platform/utf8.h"

namespace qv {
namespace {

void keep_only_reader(Assimp::Importer& importer, const MeshFormat& format) {
  const std::size_t keep = importer.GetImporterIndex(std::string(format.extension).c_str());
  std::vector<Assimp::BaseImporter*> others;
  for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
    if (i != keep) others.push_back(importer.GetImporter(i));
  }
  // Unregistered readers are no longer the importer's to delete.
  for (Assimp::BaseImporter* other : others) {
    if (importer.UnregisterLoader(other) == aiReturn_SUCCESS) delete other;
  }
}

// A damaged file can leave faces naming vertices that do not exist, which
// assimp's later steps read past the end of their arrays for. (Its own
// check refuses point clouds, so it is not run.)
std::size_t drop_bad_faces(aiMesh& mesh) {
  std::size_t kept = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    aiFace& face = mesh.mFaces[f];
    const bool good = face.mNumIndices > 0 && face.mIndices &&
                      std::all_of(face.mIndices, face.mIndices + face.mNumIndices,
                                  [&](unsigned v) { return v < mesh.mNumVertices; });
    if (!good) continue;
    if (kept != f) std::swap(mesh.mFaces[kept], face);
    ++kept;
  }
  const std::size_t dropped = mesh.mNumFaces - kept;
  // The faces past `kept` are deleted with the mesh, since the count only
  // shrinks for the steps that read them.
  for (std::size_t f = kept; f < mesh.mNumFaces; ++f) {
    delete[] mesh.mFaces[f].mIndices;
    mesh.mFaces[f].mIndices = nullptr;
    mesh.mFaces[f].mNumIndices = 0;
  }
  mesh.mNumFaces = unsigned(kept);
  return dropped;
}

// Readers leave a point cloud (or an empty solid) with no faces and no
// primitive type, which the later steps refuse; its vertices are points.
// Damaged faces go first.
void settle_faces(aiScene& scene, std::vector<std::string>& problems) {
  std::size_t dropped = 0;
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    aiMesh& mesh = *scene.mMeshes[i];
    if (!mesh.mVertices) mesh.mNumVertices = 0;
    dropped += drop_bad_faces(mesh);
    if (mesh.mNumFaces == 0) mesh.mPrimitiveTypes = aiPrimitiveType_POINT;
  }
  if (dropped > 0) problems.push_back("faces naming vertices that do not exist were dropped: " + std::to_string(dropped));
}

// Faces meeting at a gentler edge than this shade as one smooth surface.
constexpr float CREASE_DEGREES = 60.0f;

bool usable_normal(const aiVector3D& n) {
  const float length = n.Length();
  return std::isfinite(length) && length > 1e-12f;
}

// STL writers often leave normals zero; such a mesh has them made anew.
void drop_zero_normals(aiScene& scene) {
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    aiMesh& mesh = *scene.mMeshes[i];
    if (!mesh.mNormals) continue;
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      if (!usable_normal(mesh.mNormals[v])) {
        delete[] mesh.mNormals;
        mesh.mNormals = nullptr;
        break;
      }
    }
  }
}

// What the steps after reading rely on: a root, and every mesh there.
bool whole(const aiScene& scene) {
  if (!scene.mRootNode || (scene.mNumMeshes > 0 && !scene.mMeshes)) return false;
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    if (!scene.mMeshes[i]) return false;
  }
  return true;
}

bool has_geometry(const aiScene& scene) {
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    if (scene.mMeshes[i]->mNumVertices > 0) return true;
  }
  return false;
}

}  // namespace

Result<MeshScene> read_mesh_scene(const std::filesystem::path& source, const MeshFormat& format,
                                  std::vector<std::string>& problems) {
  const std::string name = source.string();
  if (Status head = check_mesh_head(source, format); !head) return Error{head.error()};
  auto importer = std::make_shared<Assimp::Importer>();
  keep_only_reader(*importer, format);
  const std::filesystem::path absolute = std::filesystem::absolute(source);
  importer->SetIOHandler(new FolderIO(absolute, absolute.parent_path()));
  // FBX pivots would otherwise come as extra "$AssimpFbx$" nodes in the parts.
  importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  const aiScene* read = importer->ReadFile(name, 0);
  if (read && !whole(*read)) return Error{"read " + name + ": the " + std::string(format.name) + " reader failed"};
  if (read) {
    settle_faces(*const_cast<aiScene*>(read), problems);
    read = importer->ApplyPostProcessing(aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_FlipUVs);
  }
  if (!read) {
    // Readers quote the file's own bytes, which need not be UTF-8.
    std::string why = utf8_lossy(importer->GetErrorString());
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ' || why.back() == '.')) why.pop_back();
    if (why.find("STL storage representation") != std::string::npos) {
      why = "not an STL file: neither ASCII STL (which begins with \"solid\") nor binary STL (whose size "
            "follows from its triangle count)";
    }
    return Error{"read " + name + ": " + (why.empty() ? "the " + std::string(format.name) + " reader failed" : why)};
  }
  aiScene* scene = const_cast<aiScene*>(read);
  if (!has_geometry(*scene)) return Error{"read " + name + ": the file holds no geometry"};
  drop_zero_normals(*scene);
  // Normals first, on the vertices as read, so that faces meeting at a
  // sharp edge keep their own; then the shared vertices are joined.
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    aiMesh& mesh = *scene->mMeshes[i];
    if (!mesh.mNormals && mesh.mPrimitiveTypes == aiPrimitiveType_TRIANGLE) make_normals(mesh, CREASE_DEGREES);
  }
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) join_identical_vertices(*scene->mMeshes[i]);
  return MeshScene{std::move(importer), scene};
}

}  // namespace qv
