#include "convert/mesh_units.h"

#include <gtest/gtest.h>

#include <assimp/scene.h>

namespace qv {
namespace {

// FBX files name their axes (which axis is up, which faces front, each with
// a sign) and their unit in centimetres; Debian's sample FBX files are all
// +Y up, so the turns are checked on the settings themselves.
struct FbxCase {
  const char* writer;
  int up, up_sign, front, front_sign, coord, coord_sign;
  float unit_scale;
  double turn[3][3];
  const char* unit;
  bool mirrored;
};

const FbxCase FBX_CASES[] = {
    {"Maya, +Y up in cm", 1, 1, 2, 1, 0, 1, 1, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "cm", false},
    {"3ds Max or Blender, +Z up in m", 2, 1, 1, -1, 0, 1, 100, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, "m", false},
    {"+X up in inches", 0, 1, 2, 1, 1, -1, 2.54f, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, "inch", false},
    {"a mirrored +Z up", 2, 1, 1, 1, 0, 1, 0.1f, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, "mm", true},
};

TEST(MeshUnits, fbx_axes_and_unit_become_metres_and_plus_y_up) {
  const MeshFormat fbx{".fbx", "FBX"};
  for (const FbxCase& c : FBX_CASES) {
    SCOPED_TRACE(c.writer);
    aiScene scene;
    scene.mMetaData = aiMetadata::Alloc(7);
    scene.mMetaData->Set(0, "UpAxis", int32_t(c.up));
    scene.mMetaData->Set(1, "UpAxisSign", int32_t(c.up_sign));
    scene.mMetaData->Set(2, "FrontAxis", int32_t(c.front));
    scene.mMetaData->Set(3, "FrontAxisSign", int32_t(c.front_sign));
    scene.mMetaData->Set(4, "CoordAxis", int32_t(c.coord));
    scene.mMetaData->Set(5, "CoordAxisSign", int32_t(c.coord_sign));
    scene.mMetaData->Set(6, "UnitScaleFactor", c.unit_scale);
    std::vector<std::string> problems;
    const SourceFrame frame = source_frame(fbx, scene, "part.fbx", problems);
    EXPECT_EQ(frame.unit, c.unit);
    EXPECT_NEAR(frame.metres_per_unit, c.unit_scale * 0.01, 1e-9);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(frame.turn[r][k], c.turn[r][k]) << "row " << r << " column " << k;
    EXPECT_EQ(problems.size(), c.mirrored ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qv
