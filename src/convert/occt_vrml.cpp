// VRML 2.0 as KiCad writes it: triangles with a material per shape, read by
// OCCT's VrmlData_Scene after the text fix-ups its reader needs.
#include <Quantity_ColorRGBA.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <VrmlData_Appearance.hxx>
#include <VrmlData_DataMapOfShapeAppearance.hxx>
#include <VrmlData_Material.hxx>
#include <VrmlData_Scene.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <TDataStd_Name.hxx>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "convert/occt.h"
#include "convert/occt_document.h"
#include "convert/vrml_text.h"

namespace qv {
namespace {

// 0.1 inch is 2.54 mm, so a coordinate of 10 in a KiCad file lands 0.0254 m from the origin.
constexpr double KICAD_UNIT_METRES = 0.00254;

// Takes the whole file into one string, as both the header test and the text fix-ups need it. An
// empty file comes back as an empty string, which convert_vrml then turns down for its missing
// header.
Result<std::string> read_text(const std::filesystem::path& source) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return Error{"open " + source.string() + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each face the scene made takes its shape's diffuse colour.
void add_colours(const TopoDS_Shape& shape, const VrmlData_DataMapOfShapeAppearance& appearances,
                 const TDF_Label& label, const Handle(TDocStd_Document)& document) {
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
  for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
    // The map's key is the bare TShape, without location or orientation, so a moved or reversed
    // use of a face still finds its entry.
    const Handle(VrmlData_Appearance)* appearance = appearances.Seek(face.Current().TShape());
    if (appearance == nullptr || appearance->IsNull() || (*appearance)->Material().IsNull()) continue;
    const Handle(VrmlData_Material)& material = (*appearance)->Material();
    const TDF_Label face_label = shapes->AddSubShape(label, face.Current());
    if (face_label.IsNull()) continue;
    // VRML gives transparency, the colour wants opacity: 0.3 becomes an alpha of 0.7, and the
    // clamp keeps a value such as 1.5 from turning negative.
    const float alpha = static_cast<float>(1.0 - std::clamp(material->Transparency(), 0.0, 1.0));
    colours->SetColor(face_label, Quantity_ColorRGBA(material->DiffuseColor(), alpha), XCAFDoc_ColorSurf);
  }
}

}  // namespace

Status convert_vrml(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step) {
  silence_occt();
  facts.format = "VRML";
  step("reading VRML");
  Result<std::string> text = read_text(source);
  if (!text) return Error{text.error()};
  // One flag decides both the unit reported in the facts and the scale handed to mesh_and_write,
  // so the two cannot disagree.
  const bool kicad = is_kicad_vrml(text.value());
  facts.source_unit = kicad ? "0.1 inch" : "m";
  // The header must be the very first bytes: a VRML 1.0 file, or one with anything before the "#",
  // ends here without reaching the library.
  if (!text.value().starts_with("#VRML V2.0")) return Error{"not a VRML 2.0 file (no \"#VRML V2.0\" header)"};
  try {
    std::istringstream in(readable_vrml(text.value()));
    VrmlData_Scene scene;
    // Inline nodes would name other files to read: none is searched but
    // the model's own folder.
    std::error_code ignored;
    // The error code overload matters: a filesystem_error would pass the catch below, which takes
    // only the library's own exceptions. Made absolute first, a bare "part.wrl" still has a parent
    // folder.
    const std::filesystem::path folder = std::filesystem::absolute(source, ignored).parent_path();
    scene.SetVrmlDir(TCollection_ExtendedString(folder.c_str(), true));
    // This << reads: the scene parses the stream and leaves its result in Status().
    scene << in;
    if (scene.Status() != VrmlData_StatusOK) {
      return Error{"the VRML file cannot be read past line " + std::to_string(scene.GetLineError()) +
                   " (cut short or damaged)"};
    }
    VrmlData_DataMapOfShapeAppearance appearances;
    const TopoDS_Shape shape = scene.GetShape(appearances);
    if (shape.IsNull()) return Error{"the VRML file holds no shape"};
    const Handle(TDocStd_Document) document = new_xcaf_document();
    // False keeps a compound as one shape instead of an assembly of parts, so add_colours can
    // register the faces under this single label.
    const TDF_Label label = XCAFDoc_DocumentTool::ShapeTool(document->Main())->AddShape(shape, false);
    TDataStd_Name::Set(label, TCollection_ExtendedString(source.stem().c_str(), true));
    add_colours(shape, appearances, label, document);
    return mesh_and_write(document, kicad ? KICAD_UNIT_METRES : 1.0, glb_out, step);
  } catch (const Standard_Failure& failure) {
    return Error{std::string("VRML reader failed: ") + failure.GetMessageString()};
  }
}

}  // namespace qv
