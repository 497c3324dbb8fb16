// OCCT's own BREP files: one shape, no names, colours or unit.
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TDataStd_Name.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "convert/occt.h"
#include "convert/occt_document.h"

namespace qv {

Status convert_brep(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step) {
  silence_occt();
  facts.format = "BREP";
  facts.problems.assign(1, std::string("a BREP file names no unit: read as millimetres"));
  step("reading BREP");
  try {
    TopoDS_Shape shape;
    BRep_Builder builder;
    if (!BRepTools::Read(shape, source.c_str(), builder) || shape.IsNull()) {
      return Error{"not a BREP file the reader can read"};
    }
    const Handle(TDocStd_Document) document = new_xcaf_document();
    const TDF_Label label = XCAFDoc_DocumentTool::ShapeTool(document->Main())->AddShape(shape, false);
    // The file names nothing inside it: the part is named as the file is.
    TDataStd_Name::Set(label, TCollection_ExtendedString(source.stem().c_str(), true));
    return mesh_and_write(document, 0.001, glb_out, step);
  } catch (const Standard_Failure& failure) {
    return Error{std::string("BREP reader failed: ") + failure.GetMessageString()};
  }
}

}  // namespace qv
