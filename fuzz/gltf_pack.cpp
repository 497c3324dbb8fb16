// A .gltf packed with its side files. Input: the .gltf's text, written into
// a model folder that holds a buffer and an image, beside a folder outside
// it that holds a secret. Promised: no crash and no sanitizer report
// whatever the JSON names; a packed model is one .glb whose JSON parses and
// names no uri, and no byte of the secret reaches it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "check.h"
#include "convert/gltf_pack.h"

namespace {

constexpr std::string_view SECRET = "SECRET-BYTES-OUTSIDE-THE-FOLDER";

std::filesystem::path scratch() {
  static const std::filesystem::path root = [] {
    std::string name = (std::filesystem::temp_directory_path() / "qv-fuzz-gltf-XXXXXX").string();
    std::filesystem::path made = mkdtemp(name.data());
    std::filesystem::create_directories(made / "model");
    std::filesystem::create_directories(made / "outside");
    std::ofstream(made / "outside/secret.bin", std::ios::binary) << SECRET;
    std::ofstream(made / "outside/secret.png", std::ios::binary) << "\x89PNG\r\n\x1a\n" << SECRET;
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::ofstream(made / "model/triangle.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(corners), sizeof corners);
    std::ofstream(made / "model/pixel.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
    std::filesystem::create_symlink(made / "outside/secret.png", made / "model/link.png");
    std::atexit([] { std::filesystem::remove_all(root); });
    return made;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = scratch() / "model";
  std::ofstream(folder / "m.gltf", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const std::filesystem::path glb = folder / "m.glb";
  std::filesystem::remove(glb);
  qv::ConversionFacts facts;
  const qv::Status packed = qv::pack_gltf(folder / "m.gltf", glb, facts, {});
  for (const std::string& problem : facts.problems) QV_CHECK(!problem.empty(), "every problem says something");
  if (!packed) {
    QV_CHECK(packed.error().rfind("read " + (folder / "m.gltf").string() + ": ", 0) == 0, "an error names the file");
    return 0;
  }
  std::ifstream in(glb, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  QV_CHECK(bytes.size() >= 20 && bytes.compare(0, 4, "glTF") == 0, "a .glb");
  QV_CHECK(bytes.find(SECRET) == std::string::npos, "nothing from outside the folder");
  const std::uint32_t length = std::uint8_t(bytes[12]) | std::uint32_t(std::uint8_t(bytes[13])) << 8 |
                               std::uint32_t(std::uint8_t(bytes[14])) << 16 | std::uint32_t(std::uint8_t(bytes[15])) << 24;
  QV_CHECK(20 + std::size_t(length) <= bytes.size() && length % 4 == 0, "the JSON chunk lies in the file");
  const nlohmann::json doc = nlohmann::json::parse(bytes.substr(20, length), nullptr, false);
  QV_CHECK(!doc.is_discarded(), "the JSON chunk parses");
  for (const char* list : {"buffers", "images"}) {
    if (!doc.contains(list) || !doc[list].is_array()) continue;
    for (const nlohmann::json& entry : doc[list]) {
      QV_CHECK(!entry.is_object() || !entry.contains("uri"), std::string(list) + " name no uri");
    }
  }
  return 0;
}
