// Real part models from Debian's kicad-packages3d, copied into the build
// tree when a test first needs one (scripts/install-deps.sh installs the
// package with WITH_TEST_TOOLS=1).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::test {

// `relative` below /usr/share/kicad/3dmodels, copied to build/fixtures/kicad/;
// nullopt when the package is not installed.
std::optional<std::filesystem::path> kicad_model(const std::string& relative);

inline const std::string SOIC8 = "Package_SO.3dshapes/SOIC-8_3.9x4.9mm_P1.27mm";

}  // namespace qv::test

// Skips the test, saying why, when the part is not installed.
#define QV_KICAD_MODEL_OR_SKIP(variable, relative)                                                      \
  const std::optional<std::filesystem::path> variable##_found = qv::test::kicad_model(relative);        \
  if (!variable##_found) GTEST_SKIP() << "kicad-packages3d is not installed: no " << (relative);         \
  const std::filesystem::path variable = *variable##_found
