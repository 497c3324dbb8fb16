// What every Open CASCADE converter shares once its file is read: a quiet
// library, the XCAF document, meshing and the .glb writer.
#pragma once

#include <TDocStd_Document.hxx>

#include "convert/converter.h"
#include "convert/occt_settings.h"

namespace qv {

// Removes the library's printers, so nothing it says reaches standard output.
void silence_occt();

Handle(TDocStd_Document) new_xcaf_document();

// Meshes every shape without triangles (in parallel), then writes the .glb:
// `metres_per_unit` is the document's length unit, the input is Z-up.
// Fails on a document that gives no triangle at all.
Status mesh_and_write(const Handle(TDocStd_Document)& document, double metres_per_unit,
                      const std::filesystem::path& glb_out, const ConversionStep& step);

}  // namespace qv
