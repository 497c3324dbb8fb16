// What a binary glTF holds, counted and measured without drawing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "info/problems.h"
#include "info/world_box.h"
#include "platform/result.h"

namespace qv {

struct TextureFact {
  std::string name;
  std::string mime_type;     // "" when the file does not say
  std::optional<int> width;  // read from the image header; absent when unreadable
  std::optional<int> height;
  std::uint64_t bytes = 0;   // encoded size inside the file; 0 for an outside file
  bool external = false;     // the image is a file beside the model, never read
};

struct GlbFacts {
  std::uint64_t file_bytes = 0;
  std::string version;
  std::string generator;
  std::uint64_t scenes = 0, nodes = 0, meshes = 0, primitives = 0;
  std::uint64_t vertices = 0, triangles = 0;  // each mesh once
  // What the opening scene draws: a mesh once for every node that names it.
  std::uint64_t drawn_vertices = 0, drawn_triangles = 0;
  std::uint64_t materials = 0, animations = 0;
  std::vector<TextureFact> textures;
  // World-space box of the scene that opens, in the file's own frame, from
  // its transformed vertices; absent when nothing in it has positions.
  std::optional<Bounds> bounds;
  std::string no_bounds_reason;  // why `bounds` is absent, in a few words
  std::vector<std::string> extensions_used;
  std::vector<std::string> extensions_required;
  // Why the viewer could not show the file without another host; empty: it can.
  std::vector<std::string> offline_problems;
  std::vector<Problem> problems;
  bool has_error = false;  // a problem keeps the page from opening the model
};

// `bytes` is the container (see glb_file.h). Outside files named by URIs
// are never opened.
Result<GlbFacts> read_glb_facts(std::string_view bytes);

}  // namespace qv
