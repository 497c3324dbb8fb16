// `snapshot`: pictures of a file (drawn by the warm headless browser of that
// file) or of a running preview (drawn by its open page), one or several
// views; each returned as PNG image content no larger than asked, with the
// path of the full picture.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "headless/png_header.h"
#include "headless/png_text.h"
#include "headless/renderer.h"
#include "headless/snapshot_file.h"
#include "mcp/preview_pages.h"
#include "mcp/tools.h"
#include "mcp/warm_sessions.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "snapshot.h"

namespace qv::mcp {
namespace {

// The most an image in a result may hold, after PNG encoding: assistants
// refuse or shrink larger ones, and each image costs context.
constexpr std::size_t IMAGE_BYTE_LIMIT = 1'000'000;
constexpr int DEFAULT_IMAGE_SIDE = 1024;
// A model picture when no size is asked: the image the assistant gets, whole.
constexpr int DEFAULT_MODEL_WIDTH = 1024;
constexpr int DEFAULT_MODEL_HEIGHT = 640;
constexpr std::chrono::seconds PICTURE_LIMIT{90};
const std::vector<std::string> VIEWS = {"iso", "top", "bottom", "front", "back", "left", "right"};

struct Request {
  std::optional<std::string> file;
  std::optional<int> port;
  std::vector<std::string> views;
  bool sheet = false;  // one picture of four views: `views` is left at iso
  std::optional<int> width, height;
  int image_side = DEFAULT_IMAGE_SIDE;
  std::optional<std::string> out;
};

std::vector<std::string> read_views(const json& arguments) {
  if (!arguments.contains("views") || arguments["views"].is_null()) return {"iso"};
  const json& views = arguments["views"];
  if (!views.is_array() || views.empty()) throw ArgumentError{"`views` must be a non-empty array of view names"};
  std::vector<std::string> out;
  for (const json& view : views) {
    if (!view.is_string() || std::find(VIEWS.begin(), VIEWS.end(), view.get<std::string>()) == VIEWS.end()) {
      throw ArgumentError{"each of `views` must be one of iso, top, bottom, front, back, left, right"};
    }
    out.push_back(view.get<std::string>());
  }
  return out;
}

Request read_request(const json& arguments) {
  Request r;
  r.file = optional_string(arguments, "file");
  r.port = optional_int(arguments, "port", 1, 65535);
  if (r.file.has_value() == r.port.has_value()) throw ArgumentError{"give either `file` or `port`"};
  if (r.file && r.file->empty()) throw ArgumentError{"`file` is empty"};
  r.sheet = optional_bool(arguments, "sheet").value_or(false);
  if (r.sheet && arguments.contains("views") && !arguments["views"].is_null()) {
    throw ArgumentError{"give `views` or `sheet`, not both: a sheet has its own four views"};
  }
  r.views = read_views(arguments);
  r.width = optional_int(arguments, "width", 1, MAX_SNAPSHOT_SIDE);
  r.height = optional_int(arguments, "height", 1, MAX_SNAPSHOT_SIDE);
  r.image_side = optional_int(arguments, "image_side", 16, MAX_SNAPSHOT_SIDE).value_or(DEFAULT_IMAGE_SIDE);
  r.out = optional_string(arguments, "out");
  if (r.out && r.out->empty()) throw ArgumentError{"`out` is empty"};
  return r;
}

std::string pictures_dir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && *cache == '/') return std::string(cache) + "/qorin-vistel/snapshots";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.cache/qorin-vistel/snapshots";
}

std::string stem_of(const Request& r) {
  if (!r.file) return "preview-" + std::to_string(*r.port);
  std::string name = std::filesystem::path(*r.file).stem().string();
  return name.empty() ? "picture" : name;
}

// What a picture shows, in its file name and its text.
std::string name_of(const Request& r, std::size_t i) { return r.sheet ? "sheet" : r.views[i]; }

// Where the full picture of `view` goes.
std::string full_path(const Request& r, const std::string& view) {
  if (r.out) return picture_path(*r.out, view, r.views.size() > 1);
  return pictures_dir() + "/" + stem_of(r) + "-" + view + ".png";
}

// Draws `asks` of the file or of the running preview.
Result<std::vector<std::string>> draw(const Request& r, const std::vector<SnapshotAsk>& asks) {
  if (r.file) {
    Result<HeadlessSession*> session = warm_session(*r.file);
    if (!session) return Error{session.error()};
    return session.value()->pictures(asks, PICTURE_LIMIT);
  }
  // A preview nobody has open gets a page of this server's own.
  if (Status page = ensure_page(static_cast<std::uint16_t>(*r.port)); !page) return Error{page.error()};
  std::vector<std::string> pngs;
  for (const SnapshotAsk& ask : asks) {
    Result<std::string> png = preview_picture(static_cast<std::uint16_t>(*r.port), ask, false);
    if (!png) return Error{png.error()};
    pngs.push_back(std::move(png.value()));
  }
  return pngs;
}

// "; drawn by gl (...)" for a file's pictures; a fallback to SwiftShader is
// logged on standard error, once in the server's life.
std::string drawn_by(const Request& r) {
  if (!r.file) return "";
  Result<HeadlessSession*> session = warm_session(*r.file);
  if (!session || !session.value()->renderer()) return "";
  const std::string reported = *session.value()->renderer();
  static std::once_flag noticed;
  if (std::optional<std::string> notice = renderer_notice(session.value()->renderer_setting(), reported)) {
    std::call_once(noticed, [&] { std::cerr << "[mcp] " << *notice << std::endl; });
  }
  return "; drawn by " + renderer_name(reported);
}

std::vector<SnapshotAsk> full_asks(const Request& r, bool model) {
  std::vector<SnapshotAsk> asks;
  for (const std::string& view : r.views) {
    SnapshotAsk ask{view, r.width.value_or(0), r.height.value_or(0), r.sheet};
    if (model && !r.width && !r.height) {
      ask.width = DEFAULT_MODEL_WIDTH;
      ask.height = DEFAULT_MODEL_HEIGHT;
    }
    asks.push_back(ask);
  }
  return asks;
}

// The scale that brings a picture within the side and byte limits; 1 when it is.
double shrink_factor(const std::string& png, int image_side) {
  const std::optional<PixelSize> size = png_pixel_size(png);
  if (!size) return 1;
  double factor = std::min(1.0, static_cast<double>(image_side) / std::max(size->width, size->height));
  if (png.size() > IMAGE_BYTE_LIMIT) {
    factor = std::min(factor, 0.9 * std::sqrt(static_cast<double>(IMAGE_BYTE_LIMIT) / png.size()));
  }
  return factor;
}

// Each picture made fit for the result: drawn again smaller where needed.
Result<std::vector<std::string>> fitted(const Request& r, const std::vector<std::string>& full) {
  std::vector<std::string> images = full;
  for (int round = 0; round < 3; ++round) {
    std::vector<SnapshotAsk> asks;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < images.size(); ++i) {
      const double factor = shrink_factor(images[i], r.image_side);
      if (factor >= 1) continue;
      const PixelSize size = png_pixel_size(images[i]).value();
      asks.push_back({r.views[i], std::max(1, static_cast<int>(std::floor(size.width * factor))),
                      std::max(1, static_cast<int>(std::floor(size.height * factor))), r.sheet});
      which.push_back(i);
    }
    if (asks.empty()) return images;
    Result<std::vector<std::string>> smaller = draw(r, asks);
    if (!smaller) return Error{smaller.error()};
    for (std::size_t k = 0; k < which.size(); ++k) images[which[k]] = std::move(smaller.value()[k]);
  }
  return images;
}

bool is_model(const Request& r) {
  if (!r.file) return true;  // a running preview's page says for itself; its pictures are shrunk after
  const std::string ext = std::filesystem::path(*r.file).extension().string();
  return !(ext.size() == 4 && std::tolower(ext[1]) == 's' && std::tolower(ext[2]) == 'v' && std::tolower(ext[3]) == 'g');
}

json snapshot(const json& arguments, const json& schema) {
  refuse_unknown(arguments, schema);
  const Request r = read_request(arguments);
  Result<std::vector<std::string>> full = draw(r, full_asks(r, is_model(r) && r.file.has_value()));
  if (!full) return failed_result("snapshot", full.error());
  json content = json::array();
  for (std::size_t i = 0; i < r.views.size(); ++i) {
    const std::string path = full_path(r, name_of(r, i));
    const std::string dir = std::filesystem::path(path).parent_path().string();
    if (!dir.empty()) {
      if (Status made = make_directories(dir); !made) return error_result("mkdir " + dir + ": " + made.error());
    }
    if (Status written = replace_file(path, full.value()[i]); !written) {
      return error_result("write " + path + ": " + written.error());
    }
  }
  Result<std::vector<std::string>> images = fitted(r, full.value());
  if (!images) return failed_result("snapshot", images.error());
  const std::string renderer = drawn_by(r);
  for (std::size_t i = 0; i < r.views.size(); ++i) {
    const std::string& image = images.value()[i];
    const std::string path = full_path(r, name_of(r, i));
    const std::string what = r.sheet ? "sheet of iso, top, front, right" : r.views[i];
    const std::optional<std::string> warning = png_warning(full.value()[i]);
    content.push_back({{"type", "text"},
                       {"text", what + ": full picture " + describe_png_size(full.value()[i]) + " written to " +
                                    path + "; image below " + describe_png_size(image) + ", " +
                                    std::to_string(image.size()) + " bytes" + renderer +
                                    (warning ? "; warning: " + *warning : "")}});
    content.push_back({{"type", "image"}, {"data", base64_encode(image)}, {"mimeType", "image/png"}});
  }
  return {{"content", content}, {"isError", false}};
}

}  // namespace

Tool snapshot_tool() {
  Tool tool;
  tool.name = "snapshot";
  tool.title = "Picture of a model or drawing";
  tool.description =
      "Draw a .glb model or .svg drawing and return PNG pictures you can look at. Give `file` (a "
      "local path, or an http(s) URL of a .glb) to have it drawn by a headless browser that this "
      "server keeps ready for that file, so later pictures of it are quick and follow changes to "
      "the file; or give `port` to picture what a running preview (the `preview` tool) shows. "
      "`views` picks the camera sides (default [\"iso\"]); the model is fitted to each picture. "
      "`sheet: true` instead returns ONE image with the iso, top, front and right views in a "
      "labelled 2x2 grid (top above front, right beside front, iso top right; each quadrant half "
      "the picture's width and height): the cheapest way to "
      "see a model from all sides at once; use `views` when you need one side in full detail. "
      "A model picture is 1024x640 unless `width`/`height` are given; a drawing is drawn whole, "
      "1280 pixels on its long side unless asked. Each returned image is at most `image_side` "
      "pixels on its long side (default 1024) and at most 1,000,000 bytes (drawn again smaller "
      "when needed); the full picture is written to `out` (with -VIEW before the extension for "
      "several views) or to ~/.cache/qorin-vistel/snapshots/NAME-VIEW.png, and its path is given "
      "beside each image. A preview given by `port` that no page shows is opened in a headless page "
      "of this server's own, kept for later pictures.";
  tool.input_schema = {
      {"type", "object"},
      {"properties",
       {{"file", {{"type", "string"}, {"description", "A local .glb or .svg file, or an http(s) URL of a .glb"}}},
        {"port", {{"type", "integer"}, {"minimum", 1}, {"maximum", 65535}, {"description", "Port of a running preview, instead of `file`: drawn by its open page, or by a headless page this server opens on it"}}},
        {"views", {{"type", "array"}, {"minItems", 1}, {"items", {{"type", "string"}, {"enum", VIEWS}}}, {"description", "Camera sides, one picture each"}}},
        {"sheet", {{"type", "boolean"}, {"description", "One image of the iso, top, front and right views in a labelled 2x2 grid, instead of `views` (3D models)"}}},
        {"width", {{"type", "integer"}, {"minimum", 1}, {"maximum", MAX_SNAPSHOT_SIDE}, {"description", "Full picture width in pixels"}}},
        {"height", {{"type", "integer"}, {"minimum", 1}, {"maximum", MAX_SNAPSHOT_SIDE}, {"description", "Full picture height in pixels"}}},
        {"image_side", {{"type", "integer"}, {"minimum", 16}, {"maximum", MAX_SNAPSHOT_SIDE}, {"description", "Longest side of each returned image (default 1024)"}}},
        {"out", {{"type", "string"}, {"description", "Where to write the full picture (PNG)"}}}}},
      {"additionalProperties", false},
  };
  tool.call = [schema = tool.input_schema](const json& arguments) { return snapshot(arguments, schema); };
  return tool;
}

}  // namespace qv::mcp
