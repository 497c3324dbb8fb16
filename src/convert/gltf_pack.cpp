/*
 * Reads and checks the JSON, moves the bytes of buffers and then images into one growing binary
 * chunk, and rewrites the JSON to point there before both are written out. A Packer carries the
 * chunk and the problem list through the two packing steps. Buffer 0 stands for the chunk and gets
 * its length only after the images are in. A side file that can't be used costs a problem line and
 * a substitute, while a malformed structure or too much data ends the conversion with an error.
 */
#include "convert/gltf_pack.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "convert/gltf_glb_write.h"
#include "convert/gltf_image_type.h"
#include "convert/gltf_side_file.h"
#include "convert/gltf_uri.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace qv {
namespace {

using nlohmann::json;

// A white pixel stands in for an image that is dropped, so the textures
// that name it stay valid and the material shows its own colour.
constexpr std::string_view WHITE_PIXEL_PNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xff\xff\x3f"
    "\x00\x05\xfe\x02\xfe\x0d\xef\x46\xb8\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

// Bounds the binary chunk alone, a little below what a 32-bit length can express. The JSON is not
// counted here, so write_glb still checks the size of the whole file.
constexpr std::uint64_t MAX_BIN_BYTES = std::numeric_limits<std::uint32_t>::max() - 1024;

// How a uri reads in a problem line: short, and never a data URI's bytes.
std::string shown_uri(const std::string& uri) {
  if (is_data_uri(uri)) return "a data: URI";
  // The cut counts bytes and can fall inside a multi-byte character, so utf8_lossy has to run on
  // the shortened text.
  std::string shown = utf8_lossy(uri.size() > 120 ? uri.substr(0, 120) + "..." : uri);
  return "\"" + shown + "\"";
}

// `problems` refers to the caller's list, which must outlive the packer. `bin` only grows, so an
// offset handed out by append stays valid to the end.
struct Packer {
  std::filesystem::path folder;
  std::vector<std::string>& problems;
  std::string bin;

  // The bytes a uri names, or nothing with a problem line saying why.
  std::optional<std::string> load(const json& uri, const std::string& what) {
    // Each path that returns nothing has pushed exactly one problem line first. The callers rely
    // on this: they finish that line through problems.back().
    if (!uri.is_string()) {
      problems.push_back(what + " has a uri that is not text: dropped");
      return std::nullopt;
    }
    const std::string& text = uri.get_ref<const std::string&>();
    if (is_data_uri(text)) {
      Result<DataUri> data = decode_data_uri(text);
      if (!data) {
        problems.push_back(what + " is dropped: " + data.error());
        return std::nullopt;
      }
      return std::move(data.value().bytes);
    }
    Result<std::string> path = uri_path(text);
    // A uri that can't be turned into a path and a path that side_file refuses both end up as the
    // error in `file`, so one check covers the two.
    Result<std::filesystem::path> file = path ? side_file(folder, path.value()) : Error{path.error()};
    if (!file) {
      problems.push_back(what + " (" + shown_uri(text) + ") is dropped: " + file.error());
      return std::nullopt;
    }
    Result<std::string> bytes = read_file(file.value().string());
    if (!bytes) {
      problems.push_back(what + " (" + shown_uri(text) + ") is dropped: " + bytes.error());
      return std::nullopt;
    }
    return std::move(bytes.value());
  }

  // Where `bytes` begin in the binary chunk; every part starts on 8 bytes,
  // which keeps each accessor's own alignment within its old buffer.
  std::uint64_t append(std::string_view bytes) {
    // After 36 bytes the next part starts at 40, with four zeros between; a size of 40 is left
    // alone.
    bin.resize((bin.size() + 7) / 8 * 8, '\0');
    const std::uint64_t offset = bin.size();
    bin.append(bytes);
    return offset;
  }
};

// Keeps only what follows the first "] ", so the user sees the cause without the library's tag; a
// message without a bracket passes whole.
std::string parse_message(const std::string& what) {
  // nlohmann's messages start with "[json.exception.parse_error.101] ".
  const std::size_t bracket = what.find("] ");
  return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

Result<json> read_gltf_json(const std::filesystem::path& source) {
  const std::string name = source.string();
  Result<std::string> text = read_file(name);
  if (!text) return Error{"read " + name + ": " + text.error()};
  std::string_view bytes = text.value();
  // These signatures are tested before parsing, because the parser would reject such files too,
  // but with a syntax message that hides the real cause.
  if (bytes.substr(0, 4) == "glTF") return Error{"read " + name + ": this is a binary glTF; name it .glb"};
  if (bytes.substr(0, 2) == "\xff\xfe" || bytes.substr(0, 2) == "\xfe\xff") {
    return Error{"read " + name + ": the file is UTF-16 text, and glTF is UTF-8"};
  }
  // Only the view moves past the byte order mark; `text` still owns the bytes and has to live
  // until the parse is done.
  if (bytes.substr(0, 3) == "\xef\xbb\xbf") bytes.remove_prefix(3);
  json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::exception& e) {
    return Error{"read " + name + ": not glTF JSON (" + parse_message(e.what()) + ")"};
  }
  if (!doc.is_object() || !doc.contains("asset") || !doc["asset"].is_object()) {
    return Error{"read " + name + ": not a glTF (no \"asset\" object)"};
  }
  // On a non-const document operator[] adds a null for a missing member, so a file without a
  // version reaches the check below and is reported as "nothing".
  const json& version = doc["asset"]["version"];
  // "2.0" and "2.1" pass; "2", "20" and the number 2.0 do not.
  if (!version.is_string() || version.get<std::string>().substr(0, 2) != "2.") {
    return Error{"read " + name + ": only glTF 2.0 is shown, and this file says version " +
                 (version.is_string() ? version.get<std::string>() : std::string("nothing"))};
  }
  return doc;
}

// Every buffer's bytes in the chunk, and every buffer view moved with them.
Status pack_buffers(json& doc, Packer& packer, const std::string& name) {
  if (!doc.contains("buffers")) return Done{};
  json& buffers = doc["buffers"];
  if (!buffers.is_array()) return Error{"read " + name + ": \"buffers\" is not a list"};
  // Both lists are indexed by the old buffer number and must gain one entry for each buffer,
  // fallbacks included, or later lookups would shift.
  std::vector<std::uint64_t> offsets;
  std::vector<int> moved_to;  // the buffer each old one becomes: 0, the chunk, or a fallback kept apart
  // The empty object holds place 0 for the chunk, so the first fallback buffer becomes number 1.
  json kept = json::array({json::object()});
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    const json& buffer = buffers[i];
    const std::string what = "buffer " + std::to_string(i);
    if (!buffer.is_object() || !buffer.contains("byteLength") || !buffer["byteLength"].is_number_unsigned()) {
      return Error{"read " + name + ": " + what + " has no byteLength"};
    }
    // A meshopt fallback buffer has no bytes at all: its views are read
    // only through the compressed data, so it stays a buffer of its own.
    if (!buffer.contains("uri") && buffer.contains("extensions") && buffer["extensions"].is_object() &&
        buffer["extensions"].contains("EXT_meshopt_compression")) {
      // Offset 0 leaves the byteOffset of a fallback's views as it was.
      offsets.push_back(0);
      moved_to.push_back(int(kept.size()));
      kept.push_back(buffer);
      continue;
    }
    moved_to.push_back(0);
    const std::uint64_t length = buffer["byteLength"].get<std::uint64_t>();
    // The length is tested alone first, so the sum after it can't wrap around on a huge declared
    // value.
    if (length > MAX_BIN_BYTES || packer.bin.size() + length > MAX_BIN_BYTES) {
      return Error{"read " + name + ": its buffers are larger than a .glb can hold (4 GB)"};
    }
    std::string bytes;
    if (buffer.contains("uri")) {
      std::optional<std::string> loaded = packer.load(buffer["uri"], what);
      if (loaded) {
        if (loaded->size() < length) {
          packer.problems.push_back(what + " holds " + std::to_string(loaded->size()) + " bytes of the " +
                                    std::to_string(length) + " it declares: the rest reads as zeros");
        }
        bytes = std::move(*loaded);
      } else {
        // The line that load just pushed is completed here, which keeps it to one line for each
        // lost buffer.
        packer.problems.back() += "; its bytes read as zeros";
      }
    } else {
      packer.problems.push_back(what + " has no uri: its bytes read as zeros");
    }
    // The declared length decides: a short file is filled up with zeros and a longer one is cut.
    // Views that were within the declared length therefore stay within the chunk.
    bytes.resize(length, '\0');
    offsets.push_back(packer.append(bytes));
  }
  json& views = doc["bufferViews"];
  if (views.is_null()) views = json::array();
  if (!views.is_array()) return Error{"read " + name + ": \"bufferViews\" is not a list"};
  // Serves both a view and the meshopt data inside it, since each names a buffer and an offset of
  // its own.
  auto move_to_chunk = [&](json& view, const std::string& what) -> Status {
    // This is a reference into the view, so "buffer" has to be overwritten last; otherwise the
    // offset would be looked up under the new number. A missing member appears as null and fails
    // the number test.
    const json& index = view["buffer"];
    if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= offsets.size()) {
      return Error{"read " + name + ": " + what + " names a buffer that does not exist"};
    }
    std::uint64_t offset = 0;
    if (view.contains("byteOffset")) {
      if (!view["byteOffset"].is_number_unsigned()) return Error{"read " + name + ": " + what + " has a bad byteOffset"};
      offset = view["byteOffset"].get<std::uint64_t>();
    }
    view["byteOffset"] = offset + offsets[index.get<std::size_t>()];
    view["buffer"] = moved_to[index.get<std::size_t>()];
    return Done{};
  };
  for (std::size_t i = 0; i < views.size(); ++i) {
    const std::string what = "bufferView " + std::to_string(i);
    if (!views[i].is_object()) return Error{"read " + name + ": " + what + " is not an object"};
    if (Status moved = move_to_chunk(views[i], what); !moved) return moved;
    json* meshopt = nullptr;
    if (views[i].contains("extensions") && views[i]["extensions"].is_object() &&
        views[i]["extensions"].contains("EXT_meshopt_compression")) {
      meshopt = &views[i]["extensions"]["EXT_meshopt_compression"];
    }
    // The view itself may name a fallback buffer while its compressed data lies in the chunk, so
    // the two are moved separately.
    if (meshopt && meshopt->is_object()) {
      if (Status moved = move_to_chunk(*meshopt, what + "'s meshopt data"); !moved) return moved;
    }
  }
  buffers = std::move(kept);  // buffer 0's length is known once the images are in too
  return Done{};
}

// Every image with a uri becomes a buffer view of the chunk.
Status pack_images(json& doc, Packer& packer, const std::string& name) {
  if (!doc.contains("images")) return Done{};
  json& images = doc["images"];
  if (!images.is_array()) return Error{"read " + name + ": \"images\" is not a list"};
  json& views = doc["bufferViews"];
  if (views.is_null()) views = json::array();
  if (!views.is_array()) return Error{"read " + name + ": \"bufferViews\" is not a list"};
  for (std::size_t i = 0; i < images.size(); ++i) {
    json& image = images[i];
    if (!image.is_object() || !image.contains("uri")) continue;
    const std::string what = "image " + std::to_string(i);
    std::optional<std::string> bytes = packer.load(image["uri"], what);
    std::string mime;
    if (bytes) {
      // The bytes outrank the declared type: a JPEG labelled image/png is written as image/jpeg.
      // The label counts only when the signature is unknown.
      mime = image_mime(*bytes);
      if (mime.empty() && image.contains("mimeType") && image["mimeType"].is_string()) {
        mime = image["mimeType"].get<std::string>();
      }
      if (!gltf_image_mime(mime)) {
        packer.problems.push_back(what + " (" + shown_uri(image["uri"].is_string() ? image["uri"].get<std::string>() : "") +
                                  ") is dropped: not a PNG, JPEG, WebP or KTX2 image");
        bytes.reset();
      }
    }
    // Both ways to arrive here, a failed load and an unknown type, have just pushed a line about
    // this image, so back() is the right one to extend.
    if (!bytes) {
      bytes = std::string(WHITE_PIXEL_PNG);
      mime = "image/png";
      packer.problems.back() += "; a white pixel stands in";
    }
    if (packer.bin.size() + bytes->size() > MAX_BIN_BYTES) {
      return Error{"read " + name + ": its images are larger than a .glb can hold (4 GB)"};
    }
    const std::uint64_t offset = packer.append(*bytes);
    views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes->size()}});
    // glTF lets an image have a uri or a bufferView, not both.
    image.erase("uri");
    image["bufferView"] = views.size() - 1;
    image["mimeType"] = mime;
  }
  return Done{};
}

}  // namespace

namespace {

Status pack(const std::filesystem::path& source, const std::filesystem::path& glb_out, ConversionFacts& facts,
            const ConversionStep& step) {
  facts.source_unit = "m";  // glTF's own convention: metres, +Y up
  if (step) step("reading glTF");
  Result<json> doc = read_gltf_json(source);
  if (!doc) return Error{doc.error()};
  const std::string name = source.string();
  // A bare name such as "model.gltf" has an empty parent path; making it absolute first gives the
  // real folder.
  Packer packer{std::filesystem::absolute(source).parent_path(), facts.problems, {}};
  if (step) step("packing side files");
  if (Status packed = pack_buffers(doc.value(), packer, name); !packed) return packed;
  if (Status packed = pack_images(doc.value(), packer, name); !packed) return packed;
  json& buffers = doc.value()["buffers"];
  // A document without buffers skipped pack_buffers entirely, yet its images may have filled the
  // chunk and already name buffer 0.
  if (buffers.is_null()) buffers = json::array({json::object()});
  buffers[0] = {{"byteLength", packer.bin.size()}};
  // An empty buffer 0 goes only when it stands alone. With fallback buffers behind it, removing it
  // would shift the numbers their views use.
  if (packer.bin.empty() && buffers.size() == 1) doc.value().erase("buffers");
  // The packing steps may have created this list and put nothing in it, and glTF doesn't allow an
  // empty one.
  if (doc.value().contains("bufferViews") && doc.value()["bufferViews"].empty()) doc.value().erase("bufferViews");
  if (step) step("writing");
  return write_glb(glb_out, doc.value().dump(), packer.bin);
}

}  // namespace

Status pack_gltf(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                 ConversionFacts& facts, const ConversionStep& step) {
  // Set before anything can fail, so the format is known to the caller even when an error comes
  // back.
  facts.format = "glTF";
  try {
    return pack(source, glb_out, facts, step);
  } catch (const json::exception& e) {
    // A member of the wrong kind where the format names its kind.
    return Error{"read " + source.string() + ": not a well-formed glTF (" + parse_message(e.what()) + ")"};
  }
}

}  // namespace qv
