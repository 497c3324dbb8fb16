// For the converter tests: a folder of one's own, and a written .glb read
// back as its readers read it.
#pragma once

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "report/info_report.h"

namespace qv::test {

struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "qv-convert-XXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~ScratchFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
};

struct ReadBack {
  tinygltf::Model model;
  nlohmann::json info;  // `info --json` of the file
  std::string bytes;
};

inline bool keep_pixels_undecoded(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                                  const unsigned char* bytes, int size, void*) {
  image->image.assign(bytes, bytes + size);
  return true;
}

// tinygltf with no errors and no warnings, and `info` with no problems.
// tinygltf reads no Draco-compressed mesh; `info` does.
inline ReadBack read_back(const std::filesystem::path& glb, bool draco = false) {
  ReadBack out;
  std::ifstream in(glb, std::ios::binary);
  out.bytes.assign(std::istreambuf_iterator<char>(in), {});
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&keep_pixels_undecoded, nullptr);
  std::string err, warn;
  const bool loaded = loader.LoadBinaryFromMemory(&out.model, &err, &warn,
                                                  reinterpret_cast<const unsigned char*>(out.bytes.data()),
                                                  unsigned(out.bytes.size()), "");
  if (!draco) {
    EXPECT_TRUE(loaded) << glb << ": " << err;
    EXPECT_EQ(err, "") << glb;
    EXPECT_EQ(warn, "") << glb;
  }
  Result<InfoReport> report = info_report(glb.string(), true);
  EXPECT_TRUE(report.ok()) << glb << ": " << (report.ok() ? "" : report.error());
  if (report.ok()) {
    EXPECT_EQ(report.value().error, "") << glb;
    out.info = nlohmann::json::parse(report.value().text);
    EXPECT_EQ(out.info["problems"], nlohmann::json::array()) << glb;
  }
  return out;
}

}  // namespace qv::test
