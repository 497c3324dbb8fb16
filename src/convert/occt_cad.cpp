// STEP and IGES: read into an XCAF document with colours, names and layers.
#include <IGESCAFControl_Reader.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESModel.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <fstream>

#include "convert/occt.h"
#include "convert/occt_document.h"

namespace qv {
namespace {

// STEP spells units out ("MILLIMETRE", "INCH"); people read "mm".
std::string short_unit(std::string name) {
  // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
  // hence the cast to unsigned char first.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "millimetre" || name == "millimeter" || name == "mm") return "mm";
  if (name == "centimetre" || name == "centimeter" || name == "cm") return "cm";
  if (name == "metre" || name == "meter" || name == "m") return "m";
  if (name == "inch" || name == "in") return "inch";
  if (name == "foot" || name == "ft") return "foot";
  if (name == "micrometre" || name == "micrometer" || name == "um") return "µm";
  // An unlisted unit is passed on in lower case. The result is only reported in facts.source_unit;
  // the scale comes from document_unit.
  return name;
}

// Metres per unit of the document's coordinates, which need not be the unit the file was written
// in. convert_cad asks after the read, so a unit the reader stored is seen.
double document_unit(const Handle(TDocStd_Document)& document) {
  double metres = 0;
  // The readers scale everything to the document's unit, millimetres unless set.
  if (!XCAFDoc_DocumentTool::GetLengthUnit(document, metres) || metres <= 0) metres = 0.001;
  return metres;
}

// A template because the STEP and IGES readers offer the same three setters. It has to run before
// Transfer, which follows these modes; the names it brings in are what NamingWriter later looks
// for on the labels.
template <class Reader>
void keep_attributes(Reader& reader) {
  reader.SetColorMode(true);
  reader.SetNameMode(true);
  reader.SetLayerMode(true);
}

// The reader's own verdict on a broken file says nothing a person can use;
// the first and last keywords of the exchange structure say most of it.
Status check_step_text(const std::filesystem::path& source) {
  // The start keyword may stand anywhere in the first 64 bytes, so a little leading white space
  // does no harm. A file that cannot be opened leaves head empty and gets the same error as a file
  // of another kind.
  std::ifstream in(source, std::ios::binary);
  std::string head(64, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.find("ISO-10303-21") == std::string::npos) return Error{"not a STEP file (it does not begin with ISO-10303-21)"};
  // A file under 64 bytes has set the stream's fail bit, and the seeks below would do nothing
  // until it is cleared.
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // At most the last 256 bytes: a file of 1000 bytes is read from 744, one of 100 bytes from 0.
  // This leaves room for line ends after the closing keyword.
  std::string tail(static_cast<std::size_t>(std::min<std::streamoff>(size, 256)), '\0');
  in.seekg(size - static_cast<std::streamoff>(tail.size()));
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (tail.find("END-ISO-10303-21") == std::string::npos) return Error{"the STEP file is cut short (it does not end with END-ISO-10303-21)"};
  return Done{};
}

// The text check comes first, so a foreign or truncated file gets its clear message before the
// reader is tried. The units can be asked for only once ReadFile has loaded the file.
Status read_step(const std::filesystem::path& source, const Handle(TDocStd_Document)& document,
                 ConversionFacts& facts) {
  if (Status text = check_step_text(source); !text) return text;
  STEPCAFControl_Reader reader;
  keep_attributes(reader);
  if (reader.ReadFile(source.c_str()) != IFSelect_RetDone) return Error{"not a STEP file the reader can read"};
  TColStd_SequenceOfAsciiString lengths, angles, solid_angles;
  reader.ChangeReader().FileUnits(lengths, angles, solid_angles);
  // A file may list several length units; the first is reported. With none, source_unit keeps what
  // the caller had in it.
  if (!lengths.IsEmpty()) facts.source_unit = short_unit(lengths.First().ToCString());
  // The copied handle refers to the same document, so what is transferred into it reaches the
  // caller.
  Handle(TDocStd_Document) into = document;
  if (!reader.Transfer(into)) return Error{"the STEP file's shapes could not be read"};
  return Done{};
}

Status read_iges(const std::filesystem::path& source, const Handle(TDocStd_Document)& document,
                 ConversionFacts& facts) {
  IGESCAFControl_Reader reader;
  keep_attributes(reader);
  if (reader.ReadFile(source.c_str()) != IFSelect_RetDone) return Error{"not an IGES file the reader can read"};
  const Handle(IGESData_IGESModel) model = Handle(IGESData_IGESModel)::DownCast(reader.Model());
  // DownCast gives a null handle when the model is not an IGES one, and the header may lack a unit
  // name. Either way source_unit is left alone and the read goes on.
  if (!model.IsNull() && !model->GlobalSection().UnitName().IsNull()) {
    facts.source_unit = short_unit(model->GlobalSection().UnitName()->ToCString());
  }
  Handle(TDocStd_Document) into = document;
  if (!reader.Transfer(into)) return Error{"the IGES file's shapes could not be read"};
  return Done{};
}

using Read = Status (*)(const std::filesystem::path&, const Handle(TDocStd_Document)&, ConversionFacts&);

// The path both formats share; only the read function and the name in the messages differ. The
// format is recorded before reading, so facts holds it even on failure, and a failed read returns
// before the writer is reached. Standard_Failure, the base of OCCT's exceptions, is turned into an
// Error here; other exceptions pass through.
Status convert_cad(Read read, const char* format, const std::filesystem::path& source,
                   const std::filesystem::path& glb_out, ConversionFacts& facts, const ConversionStep& step) {
  silence_occt();
  facts.format = format;
  step(std::string("reading ") + format);
  try {
    const Handle(TDocStd_Document) document = new_xcaf_document();
    if (Status read_ok = read(source, document, facts); !read_ok) return read_ok;
    return mesh_and_write(document, document_unit(document), glb_out, step);
  } catch (const Standard_Failure& failure) {
    return Error{std::string(format) + " reader failed: " + failure.GetMessageString()};
  }
}

}  // namespace

Status convert_step(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step) {
  return convert_cad(read_step, "STEP", source, glb_out, facts, step);
}

Status convert_iges(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step) {
  return convert_cad(read_iges, "IGES", source, glb_out, facts, step);
}

}  // namespace qv
