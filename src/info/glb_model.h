// A binary glTF loaded by the packaged glTF loader, as `info` and the parts
// list read it: outside files are never opened, pixels never decoded, and
// the JSON's depth is checked before the loader's recursive parse.
#pragma once

#include <string_view>
#include <vector>

#include <tiny_gltf.h>

#include "info/glb_compat.h"
#include "info/model_checks.h"
#include "platform/result.h"

namespace qv {

struct LoadedModel {
  tinygltf::Model model;
  std::vector<OutsideBuffer> outside_buffers;
  std::vector<std::size_t> extra_chunk_buffers;
};

// `bytes` is the container (see glb_file.h).
Result<LoadedModel> load_glb_model(std::string_view bytes);

// Which accessors and buffers hold readable data: outside buffers and the
// extra stand-ins for the binary chunk are not read (each noted as a
// warning), and accessors that do not fit are found by check_meshes.
MeshData readable_mesh_data(const LoadedModel& loaded, ProblemList& problems);

}  // namespace qv
