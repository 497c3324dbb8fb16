/*
 * Holds what the OCCT converters share: quiet messaging, a new XCAF document, and the way from a
 * filled document to a .glb. mesh_and_write gathers the top-level shapes, meshes them if they have
 * no triangles yet, and hands the document to NamingWriter. The mesh is not passed along: it is
 * stored on the faces, which the gathered compound and the document share, so meshing must come
 * before writing.
 */
#include "convert/occt_document.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_ProgressRange.hxx>
#include <Poly_Triangulation.hxx>
#include <RWGltf_CafWriter.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_VisMaterial.hxx>
#include <XCAFPrs_Style.hxx>

#include <cmath>
#include <string>

namespace qv {
namespace {

std::string label_name(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  return TCollection_AsciiString(name->Get(), '?').ToCString();
}

// The names a document makes up when a file gave none: "=>[0:1:1:2]",
// "SOLID", bare numbers.
bool is_placeholder(const std::string& name) {
  if (name.empty() || name.starts_with("=>") || name == "SOLID" || name == "COMPOUND") return true;
  // True when each character is a digit: "12" is a placeholder, while "U1" stops at the U and is
  // kept.
  return name.find_first_not_of("0123456789") == std::string::npos;
}

// Parts are named by what a person gave them: the instance's name (a
// board's "U1"), else the product's, never the document's placeholders.
class NamingWriter : public RWGltf_CafWriter {
 public:
  using RWGltf_CafWriter::RWGltf_CafWriter;

 protected:
  TCollection_AsciiString formatName(RWMesh_NameFormat format, const TDF_Label& label,
                                     const TDF_Label& ref_label) const override {
    if (format == RWMesh_NameFormat_Empty) return "";
    // The instance comes before the product: for "=>[0:1:1:2]" and "Bracket" the result is
    // "Bracket". The requested format counts only when it is empty or when both names are
    // placeholders.
    for (const std::string& name : {label_name(label), label_name(ref_label)}) {
      if (!is_placeholder(name)) return name.c_str();
    }
    return RWGltf_CafWriter::formatName(format, label, ref_label);
  }
};

// The compound refers to the document's shapes and copies no geometry, so triangles made through
// it also show up in the document.
TopoDS_Compound free_shapes(const Handle(TDocStd_Document)& document) {
  TDF_LabelSequence labels;
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(labels);
  TopoDS_Compound all;
  BRep_Builder builder;
  builder.MakeCompound(all);
  for (const TDF_Label& label : labels) builder.Add(all, XCAFDoc_ShapeTool::GetShape(label));
  return all;
}

// A face without a triangulation adds nothing, and a part placed twice is counted twice. That is
// enough for mesh_and_write, which only asks whether the count is zero.
std::size_t triangle_count(const TopoDS_Shape& shape) {
  std::size_t count = 0;
  for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(face.Current()), location);
    if (!mesh.IsNull()) count += static_cast<std::size_t>(mesh->NbTriangles());
  }
  return count;
}

// Colour-only materials would come out fully metallic and dark.
XCAFPrs_Style plain_style() {
  XCAFDoc_VisMaterialPBR pbr;
  pbr.Metallic = 0.0f;
  pbr.Roughness = 0.5f;
  Handle(XCAFDoc_VisMaterial) material = new XCAFDoc_VisMaterial();
  material->SetPbrMaterial(pbr);
  XCAFPrs_Style style;
  style.SetMaterial(material);
  return style;
}

}  // namespace

// The default messenger is shared by the whole process, so OCCT's messages stay off for other
// users of it too, until a printer is added again.
void silence_occt() {
  Message_SequenceOfPrinters& printers = Message::DefaultMessenger()->ChangePrinters();
  printers.Clear();
}

Handle(TDocStd_Document) new_xcaf_document() {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("BinXCAF", document);
  return document;
}

Status mesh_and_write(const Handle(TDocStd_Document)& document, double metres_per_unit,
                      const std::filesystem::path& glb_out, const ConversionStep& step) {
  const TopoDS_Compound shapes = free_shapes(document);
  Bnd_Box box;
  BRepBndLib::Add(shapes, box);
  // A void box means no geometry at all; stopping here also keeps the diagonal below meaningful.
  if (box.IsVoid()) return Error{"the file holds no shape that can be drawn (no surface could be read)"};
  // Shapes that arrive with triangles keep them, and the mesher does not run.
  if (triangle_count(shapes) == 0) {
    step("meshing");
    // SquareExtent is the squared diagonal: a box of 3 by 4 by 12 gives 169, so 13. The allowed
    // deviation thus grows with the model, and the false below marks it as an absolute length. The
    // constructor does the meshing itself.
    const double diagonal = std::sqrt(box.SquareExtent());
    BRepMesh_IncrementalMesh mesher(shapes, RELATIVE_DEFLECTION * diagonal, false, ANGULAR_DEFLECTION, true);
  }
  if (triangle_count(shapes) == 0) return Error{"the file's shapes give no triangles"};

  step("writing");
  NamingWriter writer(glb_out.c_str(), true);
  RWMesh_CoordinateSystemConverter& axes = writer.ChangeCoordinateSystemConverter();
  // The writer converts to glTF's metres and +Y up from these two settings: at 0.001, a length of
  // 1000 becomes 1. They must be set before Perform.
  axes.SetInputLengthUnit(metres_per_unit);
  axes.SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  writer.SetDefaultStyle(plain_style());
  // Without merging, each face of a part would be written as a primitive of its own.
  writer.SetMergeFaces(true);
  writer.SetNodeNameFormat(RWMesh_NameFormat_InstanceOrProduct);
  writer.SetMeshNameFormat(RWMesh_NameFormat_Product);
  const TColStd_IndexedDataMapOfStringString file_info;
  if (!writer.Perform(document, file_info, Message_ProgressRange())) return Error{"write " + glb_out.string() + ": the glTF writer failed"};
  return Done{};
}

}  // namespace qv
