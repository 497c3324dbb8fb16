// A .gltf and the files beside it (buffers, images) packed into one .glb.
#pragma once

#include <filesystem>

#include "convert/converter.h"

namespace qv {

// A Converter. The JSON is kept as written (extensions such as Draco
// included); only buffers and images change: every one becomes a part of
// the one binary chunk. A uri that would read anything outside the model's
// folder is dropped with a line in `facts.problems`.
Status pack_gltf(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                 ConversionFacts& facts, const ConversionStep& step);

}  // namespace qv
