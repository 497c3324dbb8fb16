// Writes a board for the conversion tests and bench/convert-bench.sh (STEP,
// or IGES or BREP by the output's extension): a green 1.6 mm plate with
// COUNT parts on it, placed in rows, each instance named U1, U2... as a board
// export names its reference designators, the parts read from STEP files
// given on the command line (their own colours and product names kept).
//   make_board_step OUT.step|OUT.igs|OUT.brep COUNT PART.step...
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <Message.hxx>
#include <Quantity_Color.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The library keeps what it allocates until the process ends.
#if defined(__SANITIZE_ADDRESS__)
#define QV_TOOL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TOOL_UNDER_ASAN 1
#endif
#endif
#ifdef QV_TOOL_UNDER_ASAN
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_board_step OUT.step COUNT PART.step...\n");
    return 2;
  }
  Message::DefaultMessenger()->ChangePrinters().Clear();
  const int count = std::atoi(argv[2]);
  Handle(TDocStd_Document) doc;
  XCAFApp_Application::GetApplication()->NewDocument("BinXCAF", doc);
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());

  std::vector<TDF_Label> parts;
  for (int i = 3; i < argc; ++i) {
    TDF_LabelSequence before;
    shapes->GetFreeShapes(before);
    STEPCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    if (reader.ReadFile(argv[i]) != IFSelect_RetDone || !reader.Transfer(doc)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    TDF_LabelSequence after;
    shapes->GetFreeShapes(after);
    parts.push_back(after.Last());
  }

  const int columns = static_cast<int>(std::ceil(std::sqrt(count)));
  const double pitch = 12.0;
  const double width = columns * pitch, depth = std::ceil(double(count) / columns) * pitch;
  const TDF_Label pcb = shapes->AddShape(BRepPrimAPI_MakeBox(gp_Pnt(-pitch / 2, -pitch / 2, -1.6), width, depth, 1.6).Shape(), false);
  TDataStd_Name::Set(pcb, "PCB");
  colours->SetColor(pcb, Quantity_Color(0.1, 0.35, 0.15, Quantity_TOC_RGB), XCAFDoc_ColorSurf);

  const TDF_Label board = shapes->NewShape();
  TDataStd_Name::Set(board, "BOARD");
  shapes->AddComponent(board, pcb, TopLoc_Location());
  for (int i = 0; i < count; ++i) {
    gp_Trsf place;
    place.SetTranslation(gp_Vec((i % columns) * pitch, (i / columns) * pitch, 0));
    const TDF_Label instance = shapes->AddComponent(board, parts[i % parts.size()], TopLoc_Location(place));
    TDataStd_Name::Set(instance, TCollection_ExtendedString(("U" + std::to_string(i + 1)).c_str()));
  }
  shapes->UpdateAssemblies();

  // The output's extension picks the format: .igs or .iges, .brep, else STEP.
  const std::string out = argv[1];
  bool written = false;
  if (out.ends_with(".igs") || out.ends_with(".iges")) {
    IGESCAFControl_Writer writer;
    writer.SetColorMode(true);
    writer.SetNameMode(true);
    written = writer.Transfer(doc) && writer.Write(out.c_str());
  } else if (out.ends_with(".brep")) {
    written = BRepTools::Write(XCAFDoc_ShapeTool::GetShape(board), out.c_str());
  } else {
    STEPCAFControl_Writer writer;
    writer.SetColorMode(true);
    writer.SetNameMode(true);
    written = writer.Transfer(doc, STEPControl_AsIs) && writer.Write(out.c_str()) == IFSelect_RetDone;
  }
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
