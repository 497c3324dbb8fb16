// The packaged glTF loader predates two compression extensions and refuses
// files that use them: a Draco primitive's indices accessor has no buffer
// view, and a meshopt fallback buffer has a length but no data. It also
// refuses a whole model over one buffer in an outside file, which `info`
// never reads. This rewrites just those members so the loader reads
// everything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct OutsideBuffer {
  std::size_t index = 0;
  std::string uri;
};

struct CompatibleGlb {
  // The file with its JSON chunk adjusted, or nullopt when it needs nothing
  // (or is too broken to adjust: the loader then says why).
  std::optional<std::string> adjusted;
  // Buffers in outside files, each now a one-byte stand-in.
  std::vector<OutsideBuffer> outside_buffers;
  // Buffers after the first without a uri: the loader would copy the whole
  // binary chunk for each (a few bytes of JSON could ask for gigabytes),
  // and only the first may stand for it. Each is now a one-byte stand-in.
  std::vector<std::size_t> extra_chunk_buffers;
};

CompatibleGlb loader_compatible_glb(std::string_view glb);

// True when the JSON chunk nests arrays and objects deeper than `limit`: the
// loader converts JSON recursively, and a file of a few hundred kilobytes of
// brackets would otherwise overflow the stack.
bool json_chunk_too_deep(std::string_view glb, int limit);

}  // namespace qv
