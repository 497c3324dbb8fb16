/*
 * Works out the unit and axes of a mesh file and puts the correction to metres and +Y up on the
 * scene's root node. source_frame chooses by format name between a fixed rule, a unit named in the
 * source file and the FBX metadata in the scene, and only fills a SourceFrame. apply_frame then
 * multiplies that scale and turn into the root transform.
 */
#include "convert/mesh_units.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>

#include <assimp/scene.h>

#include "convert/mesh_3mf_unit.h"

namespace qv {
namespace {

// Each row gives a new axis: (x, y, z) becomes (x, z, -y). The determinant is 1, so this is a
// rotation and triangles keep their winding.
constexpr double Z_UP_TURN[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};  // +Z to +Y, +Y to -Z

void set_turn(SourceFrame& frame, const double (&turn)[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) frame.turn[r][c] = turn[r][c];
}

// The opening of a text file, where COLLADA and AMF name their unit.
std::string head_text(const std::filesystem::path& source) {
  std::ifstream in(source, std::ios::binary);
  std::string text(64 * 1024, '\0');
  // A shorter file ends the read early, and gcount tells how much to keep. A file that cannot be
  // opened gives an empty text, in which attribute() finds nothing.
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  return text;
}

// Returns the first match, or an empty string when the attribute is absent or empty. The pattern
// stays inside one tag: a unit tag holding name="inch" meter="0.0254" gives 0.0254 for "meter".
// Both names enter the pattern unescaped, so they must be plain words.
std::string attribute(const std::string& text, const std::string& element, const std::string& name) {
  const std::regex pattern("<" + element + "\\b[^>]*\\b" + name + "\\s*=\\s*[\"']([^\"']*)[\"']");
  std::smatch match;
  return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

std::optional<double> metadata_number(const aiScene& scene, const char* key) {
  const aiMetadata* metadata = scene.mMetaData;
  const aiMetadataEntry* entry = nullptr;
  for (unsigned i = 0; metadata && i < metadata->mNumProperties; ++i) {
    if (std::string_view(metadata->mKeys[i].C_Str()) == key) entry = &metadata->mValues[i];
  }
  if (!entry || !entry->mData) return std::nullopt;
  // mData is untyped, so the cast must follow mType; a string or other type counts as no number.
  switch (entry->mType) {
    case AI_INT32: return double(*static_cast<const int32_t*>(entry->mData));
    case AI_UINT64: return double(*static_cast<const uint64_t*>(entry->mData));
    case AI_FLOAT: return double(*static_cast<const float*>(entry->mData));
    case AI_DOUBLE: return *static_cast<const double*>(entry->mData);
    default: return std::nullopt;
  }
}

// AMF's unit names, in metres.
double amf_unit(const std::string& name) {
  if (name == "inch") return 0.0254;
  if (name == "feet" || name == "foot") return 0.3048;
  if (name == "meter" || name == "metre") return 1;
  if (name == "micron" || name == "micrometer") return 1e-6;
  // Millimetres, for that name as well as for an empty or unknown one.
  return 0.001;
}

// For rows of signed axes this is 1 for a rotation, -1 for a mirrored system and 0 when two rows
// name the same axis.
double determinant(const double (&m)[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// FBX names which of its axes points right, up and to the front (each with a
// sign); glTF's are +X, +Y and +Z. A mirrored system is taken by its up axis.
void fbx_frame(const aiScene& scene, SourceFrame& frame, std::vector<std::string>& problems) {
  // The factor is centimetres per unit: 100 gives 1 metre, 2.54 gives 0.0254.
  const double centimetres = metadata_number(scene, "UnitScaleFactor").value_or(1);
  if (std::isfinite(centimetres) && centimetres > 0) frame.metres_per_unit = centimetres * 0.01;
  frame.unit = unit_name(frame.metres_per_unit);
  const int up = int(metadata_number(scene, "UpAxis").value_or(1));
  const int front = int(metadata_number(scene, "FrontAxis").value_or(2));
  const int coord = int(metadata_number(scene, "CoordAxis").value_or(0));
  const double up_sign = metadata_number(scene, "UpAxisSign").value_or(1) < 0 ? -1 : 1;
  const double front_sign = metadata_number(scene, "FrontAxisSign").value_or(1) < 0 ? -1 : 1;
  const double coord_sign = metadata_number(scene, "CoordAxisSign").value_or(1) < 0 ? -1 : 1;
  // Such an axis number would index outside turn, so the frame keeps its unit and stays unturned.
  if (up < 0 || up > 2 || front < 0 || front > 2 || coord < 0 || coord > 2) return;
  double turn[3][3] = {};
  // Up 2, front 1 with sign -1 and coord 0 give the rows (1, 0, 0), (0, 0, 1), (0, -1, 0), with
  // determinant 1. With front sign +1 it is -1, which no rotation can match.
  turn[0][coord] += coord_sign;
  turn[1][up] += up_sign;
  turn[2][front] += front_sign;
  if (std::abs(determinant(turn) - 1) < 1e-9) {
    set_turn(frame, turn);
    return;
  }
  if (up == 2) set_turn(frame, Z_UP_TURN);
  problems.push_back("the FBX axis system is mirrored; only its up axis is applied");
}

}  // namespace

std::string unit_name(double metres_per_unit) {
  struct Named {
    double metres;
    const char* name;
  };
  static constexpr Named UNIT_NAMES[] = {{1, "m"},         {0.01, "cm"},      {0.001, "mm"}, {0.0254, "inch"},
                                         {0.3048, "ft"}, {1e-6, "\xc2\xb5m"}, {1000, "km"}};
  for (const Named& named : UNIT_NAMES) {
    // The tolerance, a millionth of the named length, absorbs float rounding: 2.54f times 0.01
    // misses 0.0254 by about 4e-10 and still reads as inch.
    if (std::abs(metres_per_unit - named.metres) <= named.metres * 1e-6) return named.name;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g m", metres_per_unit);
  return text;
}

SourceFrame source_frame(const MeshFormat& format, const aiScene& scene, const std::filesystem::path& source,
                         std::vector<std::string>& problems) {
  SourceFrame frame;
  const std::string_view name = format.name;
  if (name == "STL" || name == "3MF" || name == "AMF") {
    frame.metres_per_unit = name == "AMF"   ? amf_unit(attribute(head_text(source), "amf", "unit"))
                            : name == "3MF" ? three_mf_metres(three_mf_unit(source))
                                            : 0.001;
    frame.unit = unit_name(frame.metres_per_unit);
    set_turn(frame, Z_UP_TURN);
  } else if (name == "FBX") {
    fbx_frame(scene, frame, problems);
  } else if (name == "COLLADA") {
    const std::string meter = attribute(head_text(source), "unit", "meter");
    const double metres = meter.empty() ? 1 : std::atof(meter.c_str());
    // Only the label is set. metres_per_unit stays 1, because the reader has applied the unit and
    // a second scaling would be wrong. atof gives 0 for text that is no number, which ends as "m".
    frame.unit = unit_name(std::isfinite(metres) && metres > 0 ? metres : 1);
  } else {
    frame.unit = "m";  // OBJ, PLY and OFF name no unit; glTF's own is the likeliest
  }
  return frame;
}

// Multiplying from the left applies the fix after the root's own transform, so the root's
// translation is scaled and turned too. With an identity root, an STL point (0, 0, 1000) ends at
// (0, 1, 0). Each call multiplies again, so one scene takes one call.
void apply_frame(aiScene& scene, const SourceFrame& frame) {
  const double s = frame.metres_per_unit;
  const auto& t = frame.turn;
  const aiMatrix4x4 fix(ai_real(s * t[0][0]), ai_real(s * t[0][1]), ai_real(s * t[0][2]), 0,  //
                        ai_real(s * t[1][0]), ai_real(s * t[1][1]), ai_real(s * t[1][2]), 0,  //
                        ai_real(s * t[2][0]), ai_real(s * t[2][1]), ai_real(s * t[2][2]), 0,  //
                        0, 0, 0, 1);
  scene.mRootNode->mTransformation = fix * scene.mRootNode->mTransformation;
}

}  // namespace qv
