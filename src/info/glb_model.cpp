#include "info/glb_model.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "info/glb_header.h"
#include "info/json_types.h"

namespace qv {
namespace {

// A model names outside files by URI; `info` opens none of them, so a .glb
// that points at /etc/passwd or an http:// address reads nothing from there.
// Every name "exists", so the read below is where the loader stops, with a
// reason that says so (not "file not found" for a file that is there).
bool any_file_exists(const std::string&, void*) { return true; }
std::string path_as_given(const std::string& path, void*) { return path; }
bool refuse_read(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
  if (err) *err = "outside files are not read";
  return false;
}
bool refuse_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "info writes nothing";
  return false;
}

// Pixels are never decoded: sizes come from the image headers afterwards,
// once the buffer views have been checked against their buffers.
bool skip_pixels(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                 const unsigned char*, int, void*) {
  image->width = -1;
  image->height = -1;
  return true;
}

std::string first_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ';');
  return text;
}

}  // namespace

Result<LoadedModel> load_glb_model(std::string_view bytes) {
  if (!read_glb_header(bytes)) {
    return Error{"not a binary glTF (.glb) file: it does not begin with \"glTF\""};
  }
  if (bytes.size() > std::numeric_limits<unsigned int>::max()) return Error{"file larger than 4 GB"};
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&any_file_exists, &path_as_given, &refuse_read, &refuse_write, nullptr});
  loader.SetImageLoader(&skip_pixels, nullptr);
  // Real models nest a handful of levels; extras may add a few more.
  constexpr int MAX_DEPTH = 200;
  if (json_chunk_too_deep(bytes, MAX_DEPTH)) {
    return Error{"the JSON chunk nests deeper than " + std::to_string(MAX_DEPTH) + " levels"};
  }
  // A member of the wrong type is what the page refuses the file for; the
  // loader would pass over it or name another cause.
  constexpr std::size_t TYPES_SHOWN = 3;
  if (const std::vector<std::string> wrong = wrong_glb_json_types(bytes, TYPES_SHOWN); !wrong.empty()) {
    std::string listed;
    for (const std::string& fault : wrong) listed += (listed.empty() ? "" : "; ") + fault;
    return Error{"the glTF's JSON has a member of the wrong type: " + listed};
  }
  LoadedModel loaded;
  CompatibleGlb compatible = loader_compatible_glb(bytes);
  if (compatible.adjusted) bytes = *compatible.adjusted;
  loaded.outside_buffers = std::move(compatible.outside_buffers);
  loaded.extra_chunk_buffers = std::move(compatible.extra_chunk_buffers);
  tinygltf::Model& model = loaded.model;
  std::string err, warn;
  bool ok = false;
  try {
    ok = loader.LoadBinaryFromMemory(&model, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), "", tinygltf::REQUIRE_VERSION);
  } catch (const std::exception& e) {
    // The loader indexes with at() in places where a file can lie.
    return Error{std::string("the glTF could not be read (") + e.what() + ")"};
  }
  if (!ok) return Error{err.empty() ? std::string("the glTF could not be read") : first_line(err)};
  return loaded;
}

MeshData readable_mesh_data(const LoadedModel& loaded, ProblemList& problems) {
  MeshData data;
  data.unread_buffers.assign(loaded.model.buffers.size(), false);
  for (const OutsideBuffer& buffer : loaded.outside_buffers) {
    data.unread_buffers[buffer.index] = true;
    problems.warning("buffer " + std::to_string(buffer.index) + " is the outside file " + buffer.uri +
                     ", which is not read: what lies in it is counted, not measured");
  }
  for (const std::size_t buffer : loaded.extra_chunk_buffers) {
    data.unread_buffers[buffer] = true;
    problems.warning("buffer " + std::to_string(buffer) +
                     " has no uri, but only buffer 0 may stand for the binary chunk: it is not read");
  }
  check_meshes(loaded.model, data, problems);
  return data;
}

}  // namespace qv
