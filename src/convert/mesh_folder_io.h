// The file system assimp's readers see: the model's own file and what lies
// in its folder, read only.
#pragma once

#include <filesystem>

#include <assimp/DefaultIOSystem.h>

namespace qv {

// Anything else a file names (an OBJ's "mtllib ../../x", a link leading
// out) is not there for the reader.
class FolderIO : public Assimp::DefaultIOSystem {
 public:
  FolderIO(std::filesystem::path source, std::filesystem::path folder)
      : source_(std::move(source)), folder_(std::move(folder)) {}

  bool Exists(const char* file) const override { return allowed(file) && DefaultIOSystem::Exists(file); }

  Assimp::IOStream* Open(const char* file, const char* mode) override {
    const std::string_view m(mode ? mode : "rb");
    if (m.find_first_of("wa+") != std::string_view::npos || !allowed(file)) return nullptr;
    return DefaultIOSystem::Open(file, mode);
  }

 private:
  bool allowed(const char* file) const;

  std::filesystem::path source_;
  std::filesystem::path folder_;
};

}  // namespace qv
