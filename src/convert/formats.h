// The files previewed through a converter: extension, format, converter.
// One row per extension; everything else is served as it is (.glb, .svg).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "convert/converter.h"

namespace qv {

struct ModelFormat {
  std::string_view extension;  // lower case, without the dot
  std::string_view name;       // "STEP"
  // Whether this build converts the format at all.
  bool built = false;
  // Set in the converter program only (qorin-vistel-convert, the one that
  // links the converting libraries); null in every other program.
  Converter convert = nullptr;
  // Bumped when the converter's output changes, so cached results of an
  // older one are never served.
  std::string_view version;
  // Said when not `built`: what the build needs.
  std::string_view needs;
  // Whether the converter reads files beside the source (a .gltf's buffers
  // and images, an OBJ's materials and textures).
  bool side_files = false;
};

std::span<const ModelFormat> model_formats();

// "STEP (.step, .stp), IGES (.iges, .igs), ... or VRML (.wrl, .vrml)", for help texts.
std::string converted_formats_text();

// The row of a file's extension (any case), or null.
const ModelFormat* find_format(const std::filesystem::path& file);

}  // namespace qv
