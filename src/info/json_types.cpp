/*
 * Walks parsed glTF JSON against a tree of expected types and writes one sentence for each
 * mismatch. gltf_shape() builds the tree once from Shape nodes that make() keeps alive, and
 * check() descends value and shape side by side, adding messages until the limit is reached.
 * wrong_glb_json_types() takes the JSON chunk out of the container, turns away what is not to be
 * judged by these types, and passes the rest to wrong_json_types(). Only members that are present
 * are looked at: a missing or unknown one is no fault here.
 */
#include "info/json_types.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

#include "info/glb_header.h"

namespace qv {
namespace {

using nlohmann::json;

// Uint stands apart from Number because JSON has a single number type, while indices, counts and
// offsets must be whole and not negative.
enum class Kind { Any, Uint, Number, String, Bool, Object, Array };

// What a member must be: for an object, its known members (others are free,
// as glTF allows) or one shape for every value (a primitive's attributes);
// for an array, the shape of each item.
struct Shape {
  Kind kind = Kind::Any;
  // Looked up first; `values` applies only to a name not found here.
  std::map<std::string, const Shape*> members;
  // Null lets members with unknown names pass unchecked.
  const Shape* values = nullptr;
  // Null lets the items of an array pass unchecked.
  const Shape* items = nullptr;
};

// Shapes point at each other by raw pointer, so each is held by its own unique_ptr: the vector may
// grow and move the owners, but the shapes stay where they are. `kept` has no lock; calls come
// only from within the one-time initialisation of `root` in gltf_shape(), which C++ lets one
// thread run.
const Shape* make(Shape shape) {
  static std::vector<std::unique_ptr<Shape>> kept;  // built once, kept for the process
  kept.push_back(std::make_unique<Shape>(std::move(shape)));
  return kept.back().get();
}

// A leaf of kind Object or Array checks only that the value is one; what it holds is left alone.
const Shape* leaf(Kind kind) { return make(Shape{kind, {}, nullptr, nullptr}); }
const Shape* array_of(const Shape* items) { return make(Shape{Kind::Array, {}, nullptr, items}); }
const Shape* map_of(const Shape* values) { return make(Shape{Kind::Object, {}, values, nullptr}); }

// An object with `members`, and the name, extensions and extras every glTF object may carry.
const Shape* object(std::map<std::string, const Shape*> members) {
  static const Shape* string = leaf(Kind::String);
  // Each extension must be an object, but its own members are not looked at, since the leaf names
  // none.
  static const Shape* extensions = map_of(leaf(Kind::Object));
  // emplace keeps an entry the caller already gave under the same name. `extras` gets no entry, so
  // check() passes over it whatever its type.
  members.emplace("name", string);
  members.emplace("extensions", extensions);
  return make(Shape{Kind::Object, std::move(members), nullptr, nullptr});
}

const Shape* gltf_shape() {
  // The lambda runs on the first call only; later calls return the same tree. Shapes are const, so
  // one leaf such as `uint` can serve in many places.
  static const Shape* root = [] {
    const Shape* uint = leaf(Kind::Uint);
    const Shape* number = leaf(Kind::Number);
    const Shape* string = leaf(Kind::String);
    const Shape* boolean = leaf(Kind::Bool);
    const Shape* uints = array_of(uint);
    const Shape* numbers = array_of(number);
    const Shape* strings = array_of(string);
    // One shape for every texture reference: `scale` belongs to normal textures and `strength` to
    // occlusion textures, and sharing them only means that a stray one has its type checked too.
    const Shape* texture_info = object({{"index", uint}, {"texCoord", uint}, {"scale", number}, {"strength", number}});
    // Attribute names are open (POSITION, TEXCOORD_0, custom ones), so every value is held to one
    // shape instead of a list of names. Morph targets have the same form and reuse it.
    const Shape* attributes = map_of(uint);
    return object({
        {"asset", object({{"version", string}, {"minVersion", string}, {"generator", string}, {"copyright", string}})},
        {"scene", uint},
        {"extensionsUsed", strings},
        {"extensionsRequired", strings},
        {"scenes", array_of(object({{"nodes", uints}}))},
        {"nodes", array_of(object({{"camera", uint}, {"children", uints}, {"skin", uint}, {"matrix", numbers},
                                   {"mesh", uint}, {"rotation", numbers}, {"scale", numbers},
                                   {"translation", numbers}, {"weights", numbers}}))},
        {"meshes", array_of(object({{"primitives", array_of(object({{"attributes", attributes},
                                                                   {"indices", uint},
                                                                   {"material", uint},
                                                                   {"mode", uint},
                                                                   {"targets", array_of(attributes)}}))},
                                    {"weights", numbers}}))},
        {"accessors",
         array_of(object({{"bufferView", uint}, {"byteOffset", uint}, {"componentType", uint},
                          {"normalized", boolean}, {"count", uint}, {"type", string}, {"max", numbers},
                          {"min", numbers},
                          {"sparse", object({{"count", uint},
                                             {"indices", object({{"bufferView", uint}, {"byteOffset", uint},
                                                                 {"componentType", uint}})},
                                             {"values", object({{"bufferView", uint}, {"byteOffset", uint}})}})}}))},
        {"bufferViews", array_of(object({{"buffer", uint}, {"byteOffset", uint}, {"byteLength", uint},
                                         {"byteStride", uint}, {"target", uint}}))},
        {"buffers", array_of(object({{"uri", string}, {"byteLength", uint}}))},
        {"materials",
         array_of(object({{"pbrMetallicRoughness",
                           object({{"baseColorFactor", numbers}, {"baseColorTexture", texture_info},
                                   {"metallicFactor", number}, {"roughnessFactor", number},
                                   {"metallicRoughnessTexture", texture_info}})},
                          {"normalTexture", texture_info}, {"occlusionTexture", texture_info},
                          {"emissiveTexture", texture_info}, {"emissiveFactor", numbers}, {"alphaMode", string},
                          {"alphaCutoff", number}, {"doubleSided", boolean}}))},
        {"textures", array_of(object({{"sampler", uint}, {"source", uint}}))},
        {"images", array_of(object({{"uri", string}, {"mimeType", string}, {"bufferView", uint}}))},
        {"samplers", array_of(object({{"magFilter", uint}, {"minFilter", uint}, {"wrapS", uint}, {"wrapT", uint}}))},
        {"skins", array_of(object({{"inverseBindMatrices", uint}, {"skeleton", uint}, {"joints", uints}}))},
        {"cameras", array_of(object({{"type", string},
                                     {"perspective", object({{"aspectRatio", number}, {"yfov", number},
                                                             {"zfar", number}, {"znear", number}})},
                                     {"orthographic", object({{"xmag", number}, {"ymag", number},
                                                              {"zfar", number}, {"znear", number}})}}))},
        {"animations",
         array_of(object({{"channels", array_of(object({{"sampler", uint},
                                                        {"target", object({{"node", uint}, {"path", string}})}}))},
                          {"samplers", array_of(object({{"input", uint}, {"interpolation", string},
                                                        {"output", uint}}))}}))},
    });
  }();
  return root;
}

// The parser stores a whole number without a sign as unsigned, a negative one as signed, and one
// with a fraction or exponent as floating point. So 3 and 3.0 pass, while -1 and 3.5 do not.
bool is_uint(const json& value) {
  if (value.is_number_unsigned()) return true;
  // JSON built in code from a signed int is stored as signed even when it is not negative, so the
  // sign is tested, not the storage type.
  if (value.is_number_integer()) return value.get<std::int64_t>() >= 0;
  if (!value.is_number_float()) return false;
  const double number = value.get<double>();
  // The bound is 2^53 - 1: up to there a double holds every integer exactly. Infinity fails it,
  // and NaN fails each comparison.
  return number >= 0 && std::floor(number) == number && number <= 9007199254740991.0;
}

// Judges the value's own type only; check() goes into members and items.
bool fits(Kind kind, const json& value) {
  switch (kind) {
    case Kind::Any: return true;
    case Kind::Uint: return is_uint(value);
    case Kind::Number: return value.is_number();
    case Kind::String: return value.is_string();
    case Kind::Bool: return value.is_boolean();
    case Kind::Object: return value.is_object();
    case Kind::Array: return value.is_array();
  }
  return true;
}

// The words complete the sentence "... is X, not ..." in check().
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Uint: return "an unsigned integer";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Bool: return "true or false";
    case Kind::Object: return "an object";
    case Kind::Array: return "an array";
    // fits() accepts everything for Any, so no message from check() asks for this name.
    case Kind::Any: break;
  }
  return "anything";
}

// The value as the message shows it: short, whatever its size.
std::string shown(const json& value) {
  // The default error handler throws on a string that is not valid UTF-8; `replace` puts a
  // replacement character there instead. An indent of -1 keeps the text on one line.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  // Counted in bytes: a text of 41 or more becomes 37 plus the three dots, 40 in all.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// The recursion follows the shape and not the file: unknown members are never entered, so the walk
// goes no deeper than the tree in gltf_shape(), however deeply the JSON nests.
void check(const json& value, const Shape& shape, const std::string& where, std::vector<std::string>& out,
           std::size_t limit) {
  // Tested on entry to each value, so after the last message the loops of the callers run on but
  // add nothing. A limit of 0 gives an empty list.
  if (out.size() >= limit) return;
  if (!fits(shape.kind, value)) {
    out.push_back(where + " is " + shown(value) + ", not " + kind_name(shape.kind));
    // A value of the wrong type is not entered, as its contents have no shape to be held against;
    // it gives one message only.
    return;
  }
  if (shape.kind == Kind::Array && shape.items != nullptr) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      check(value[i], *shape.items, where + "[" + std::to_string(i) + "]", out, limit);
    }
  } else if (shape.kind == Kind::Object) {
    // nlohmann::json keeps an object's members sorted by name, so faults within an object come out
    // in that order; array items go by index.
    for (const auto& [name, member] : value.items()) {
      // The path grows from the empty root: "accessors", then "accessors[0]", then
      // "accessors[0].count". The root adds no leading dot.
      const std::string at = where.empty() ? name : where + "." + name;
      if (const auto known = shape.members.find(name); known != shape.members.end()) {
        check(member, *known->second, at, out, limit);
      } else if (shape.values != nullptr) {
        check(member, *shape.values, at, out, limit);
      }
    }
  }
}

}  // namespace

std::vector<std::string> wrong_json_types(const json& gltf, std::size_t limit) {
  std::vector<std::string> out;
  check(gltf, *gltf_shape(), "", out, limit);
  return out;
}

std::vector<std::string> wrong_glb_json_types(std::string_view glb, std::size_t limit) {
  const std::optional<std::string_view> chunk = glb_json_chunk(glb);
  if (!chunk) return {};
  // With exceptions turned off, a syntax error gives a discarded value, which the next line tests
  // for.
  const json gltf = json::parse(*chunk, nullptr, false);
  if (gltf.is_discarded()) return {};
  // glTF 1.0 typed members otherwise ("scene" was a name); the loader refuses it for its version.
  if (gltf.is_object() && gltf.contains("asset") && gltf["asset"].is_object() && gltf["asset"].contains("version") &&
      gltf["asset"]["version"].is_string() && !gltf["asset"]["version"].get<std::string>().starts_with("2")) {
    // Reached only by a version string that does not begin with "2", such as "1.0". The contains()
    // tests must come before each [], which on a const json requires the key to be there.
    return {};
  }
  // A version that is missing or not a string comes on to here: a 2 written as a number is
  // reported as "asset.version is 2, not a string".
  return wrong_json_types(gltf, limit);
}

}  // namespace qv
