/*
 * Parses the JSON chunk of a .glb, lets four passes edit the tree in place, and builds a new
 * container around the edited text only if a pass changed something. Three of the passes work on
 * buffers and divide them by whether they have a uri and a fallback mark, so no buffer is replaced
 * twice. The fourth adds a buffer view for indices that have none. Whatever follows the JSON chunk
 * is copied as it was. A container that cannot be read or parsed gives an empty result.
 */
#include "info/glb_compat.h"
#include "info/glb_header.h"
#include "platform/text.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace qv {
namespace {

using nlohmann::json;

// Copies the value's bytes in memory order, so the container's little-endian fields rely on a
// little-endian host.
void put32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// False for anything that is not an object, so callers can probe JSON of any shape. It also has to
// come before [] on a const value, which must not be given a missing key.
bool has(const json& object, const char* key) { return object.is_object() && object.contains(key); }

// Each level's type is tested before it is read, since value() and get<bool>() throw on the wrong
// type. A missing extension comes back as null and so counts as no fallback.
bool meshopt_fallback(const json& buffer) {
  if (!has(buffer, "extensions") || !buffer["extensions"].is_object()) return false;
  const json& meshopt = buffer["extensions"].value("EXT_meshopt_compression", json());
  if (!meshopt.is_object()) return false;
  const auto fallback = meshopt.find("fallback");
  return fallback != meshopt.end() && fallback->is_boolean() && fallback->get<bool>();
}

// Fallback buffers hold nothing in the file; a length of one byte passes
// the loader's check against the binary chunk (zero would trip it up), and
// no view fits inside it, so nothing is read from there.
bool empty_meshopt_fallbacks(json& gltf) {
  bool changed = false;
  if (!has(gltf, "buffers") || !gltf["buffers"].is_array()) return false;
  for (json& buffer : gltf["buffers"]) {
    if (has(buffer, "uri")) continue;
    if (meshopt_fallback(buffer)) {
      buffer["byteLength"] = 1;
      changed = true;
    }
  }
  return changed;
}

// A buffer in an outside file becomes one byte of embedded data: nothing is
// read from outside, and no view of any size fits inside it.
std::vector<OutsideBuffer> stand_in_for_outside_buffers(json& gltf) {
  std::vector<OutsideBuffer> outside;
  if (!has(gltf, "buffers") || !gltf["buffers"].is_array()) return outside;
  // Goes by index because the position is reported along with the original uri, which is
  // overwritten below.
  for (std::size_t i = 0; i < gltf["buffers"].size(); ++i) {
    json& buffer = gltf["buffers"][i];
    if (!has(buffer, "uri") || !buffer["uri"].is_string()) continue;
    const std::string uri = buffer["uri"].get<std::string>();
    if (uri.rfind("data:", 0) == 0) continue;
    outside.push_back({i, uri});
    buffer["uri"] = "data:application/octet-stream;base64,AA==";
    // Has to change with the uri: the old length would no longer agree with the one byte embedded.
    buffer["byteLength"] = 1;
  }
  return outside;
}

std::vector<std::size_t> stand_in_for_extra_chunk_buffers(json& gltf) {
  std::vector<std::size_t> extra;
  if (!has(gltf, "buffers") || !gltf["buffers"].is_array()) return extra;
  // Starts at 1 because buffer 0 is the one that may stand for the binary chunk. Fallback buffers
  // are skipped, having had their length set by their own pass.
  for (std::size_t i = 1; i < gltf["buffers"].size(); ++i) {
    json& buffer = gltf["buffers"][i];
    if (!buffer.is_object() || has(buffer, "uri") || meshopt_fallback(buffer)) continue;
    extra.push_back(i);
    buffer["uri"] = "data:application/octet-stream;base64,AA==";
    buffer["byteLength"] = 1;
  }
  return extra;
}

// Indices that only exist inside Draco data get an empty buffer view.
bool give_draco_indices_a_view(json& gltf) {
  if (!has(gltf, "meshes") || !has(gltf, "accessors") || !gltf["accessors"].is_array()) return false;
  json& accessors = gltf["accessors"];
  // Made when first needed and then shared by every accessor that lacks a view, so at most one
  // view is added.
  std::optional<std::size_t> empty_view;
  for (const json& mesh : gltf["meshes"]) {
    if (!has(mesh, "primitives") || !mesh["primitives"].is_array()) continue;
    for (const json& primitive : mesh["primitives"]) {
      if (!has(primitive, "indices") || !primitive["indices"].is_number_unsigned()) continue;
      const std::size_t index = primitive["indices"].get<std::size_t>();
      // The code does not look for Draco itself: any indices accessor without a view qualifies.
      // One that a second primitive names again already has its view and is skipped.
      if (index >= accessors.size() || !accessors[index].is_object() || has(accessors[index], "bufferView")) continue;
      if (!empty_view) {
        // Adding a member to `gltf` leaves the references to its meshes and accessors valid,
        // because the library keeps objects in a std::map by default.
        if (!has(gltf, "bufferViews")) gltf["bufferViews"] = json::array();
        if (!gltf["bufferViews"].is_array()) return false;
        // Taken before the push, so it is the new view's index: with 5 views present, the new one
        // is number 5.
        empty_view = gltf["bufferViews"].size();
        gltf["bufferViews"].push_back({{"buffer", 0}, {"byteLength", 0}});
      }
      accessors[index]["bufferView"] = *empty_view;
    }
  }
  return empty_view.has_value();
}

}  // namespace

// Works on the raw text, so it can run before any parser does. Without a readable JSON chunk the
// answer is false.
bool json_chunk_too_deep(std::string_view glb, int limit) {
  const std::optional<std::string_view> text = glb_json_chunk(glb);
  return text && nests_deeper_than(*text, limit);
}

CompatibleGlb loader_compatible_glb(std::string_view glb) {
  CompatibleGlb result;
  const std::optional<std::string_view> chunk = glb_json_chunk(glb);
  if (!chunk) return result;
  const std::size_t json_length = chunk->size();
  json gltf = json::parse(*chunk, nullptr, /*allow_exceptions=*/false);
  // Covers bad JSON as well: without exceptions a failed parse yields a discarded value, which is
  // no object.
  if (!gltf.is_object()) return result;
  const bool meshopt = empty_meshopt_fallbacks(gltf);
  const bool draco = give_draco_indices_a_view(gltf);
  result.outside_buffers = stand_in_for_outside_buffers(gltf);
  result.extra_chunk_buffers = stand_in_for_extra_chunk_buffers(gltf);
  if (!meshopt && !draco && result.outside_buffers.empty() && result.extra_chunk_buffers.empty()) return result;
  std::string text = gltf.dump();
  // Chunks are padded to a multiple of four, JSON with spaces. 41 bytes get 3 more, and the outer
  // % 4 turns the 4 that 40 bytes would get into 0.
  text.append((4 - text.size() % 4) % 4, ' ');
  // Skips the 12-byte header, the 8-byte chunk header and the JSON at its original length, not
  // that of the new text.
  const std::string_view rest = glb.substr(20 + json_length);
  std::string out = "glTF";
  put32(out, 2);
  // Counted afresh from the new text: 44 bytes of JSON and a rest of 108 give 172.
  put32(out, std::uint32_t(20 + text.size() + rest.size()));
  put32(out, std::uint32_t(text.size()));
  out += "JSON";
  out += text;
  out += rest;
  result.adjusted = std::move(out);
  return result;
}

}  // namespace qv
