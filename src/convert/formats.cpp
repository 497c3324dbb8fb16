/*
 * Holds the table of convertible formats and answers lookups and help texts from it. The same
 * table is compiled into every program, but the macros below fill in a function pointer only in
 * the converter program. Elsewhere a row still tells whether the build can convert the format,
 * which lets a caller refuse a file before starting a child.
 */
#include "convert/formats.h"

#include "platform/text.h"

// A row names its converter through QV_OCCT(...): in the converter program
// that is the function, elsewhere nothing, so no other program links the
// converting libraries.
#if defined(QV_WITH_OCCT) && defined(QV_CONVERTER_PROGRAM)
#include "convert/occt.h"
// Expands to two initialisers, `built` and `convert`, so the rows below rely on these fields
// staying next to each other in `ModelFormat`.
#define QV_OCCT(function) true, &function
#elif defined(QV_WITH_OCCT)
#define QV_OCCT(function) true, nullptr
#else
#define QV_OCCT(function) false, nullptr
#endif
#if defined(QV_WITH_ASSIMP) && defined(QV_CONVERTER_PROGRAM)
#include "convert/gltf_pack.h"
#include "convert/mesh_converter.h"
#define QV_ASSIMP(function) true, &function
#elif defined(QV_WITH_ASSIMP)
#define QV_ASSIMP(function) true, nullptr
#else
#define QV_ASSIMP(function) false, nullptr
#endif

namespace qv {
namespace {

constexpr std::string_view OCCT = "Open CASCADE (a build with QV_WITH_OCCT=ON)";
constexpr std::string_view ASSIMP = "assimp (a build with QV_WITH_ASSIMP=ON)";

// Rows of one format must stand together and share their name, since the help text merges only
// neighbours. A version belongs to a row, so a changed converter needs it raised in each row that
// names it.
constexpr ModelFormat FORMATS[] = {
    {"step", "STEP", QV_OCCT(convert_step), "occt-1", OCCT},
    {"stp", "STEP", QV_OCCT(convert_step), "occt-1", OCCT},
    {"iges", "IGES", QV_OCCT(convert_iges), "occt-1", OCCT},
    {"igs", "IGES", QV_OCCT(convert_iges), "occt-1", OCCT},
    {"brep", "BREP", QV_OCCT(convert_brep), "occt-2", OCCT},
    {"brp", "BREP", QV_OCCT(convert_brep), "occt-2", OCCT},
    {"wrl", "VRML", QV_OCCT(convert_vrml), "occt-2", OCCT},
    {"vrml", "VRML", QV_OCCT(convert_vrml), "occt-2", OCCT},
    {"stl", "STL", QV_ASSIMP(convert_mesh), "mesh-1", ASSIMP},
    {"obj", "OBJ", QV_ASSIMP(convert_mesh), "mesh-1", ASSIMP, true},
    {"ply", "PLY", QV_ASSIMP(convert_mesh), "mesh-1", ASSIMP},
    {"3mf", "3MF", QV_ASSIMP(convert_mesh), "mesh-1", ASSIMP},
    {"amf", "AMF", QV_ASSIMP(convert_mesh), "mesh-1", ASSIMP},
    {"dae", "COLLADA", QV_ASSIMP(convert_mesh), "mesh-1", ASSIMP, true},
    {"fbx", "FBX", QV_ASSIMP(convert_mesh), "mesh-1", ASSIMP, true},
    {"off", "OFF", QV_ASSIMP(convert_mesh), "mesh-1", ASSIMP},
    {"gltf", "glTF", QV_ASSIMP(pack_gltf), "gltf-1", ASSIMP, true},
};

}  // namespace

std::span<const ModelFormat> model_formats() { return FORMATS; }

std::string converted_formats_text() {
  std::string out;
  std::string_view last;
  std::size_t names = 0;
  for (const ModelFormat& format : FORMATS) {
    // A further extension of the format just written: "STEP (.step" grows to "STEP (.step, .stp",
    // and the bracket closes when the next name or the end comes.
    if (format.name == last) {
      out += ", ." + std::string(format.extension);
      continue;
    }
    if (!out.empty()) out += "), ";
    out += std::string(format.name) + " (." + std::string(format.extension);
    last = format.name;
    ++names;
  }
  if (!out.empty()) out += ")";
  // The last list separator reads "or".
  if (const std::size_t comma = out.rfind("), "); names > 1 && comma != std::string::npos) {
    // The three characters "), " occur only between formats, as extensions are parted by ", ."
    // alone. So "STEP (.step, .stp), IGES (.iges, .igs)" becomes "STEP (.step, .stp) or IGES
    // (.iges, .igs)".
    out.replace(comma, 3, ") or ");
  }
  return out;
}

const ModelFormat* find_format(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // Without an extension the text is empty, and for "part." it is just the dot; neither can name a
  // row.
  if (extension.size() < 2) return nullptr;
  extension = ascii_lower(extension.substr(1));
  for (const ModelFormat& format : FORMATS) {
    // The table is static, so the pointer stays good for the whole run and callers may keep it.
    if (format.extension == extension) return &format;
  }
  return nullptr;
}

}  // namespace qv
