// `snapshot`: pictures of a file (drawn by the warm headless browser of that
// file) or of a running preview (drawn by its open page), one or several
// views; each returned as PNG image content no larger than asked, with the
// path of the full picture.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "headless/picture_state.h"
#include "platform/cancel.h"
#include "headless/png_header.h"
#include "headless/png_text.h"
#include "headless/renderer.h"
#include "headless/snapshot_file.h"
#include "mcp/picture_cache.h"
#include "mcp/preview_pages.h"
#include "mcp/source_check.h"
#include "mcp/tools.h"
#include "mcp/warm_sessions.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/random_hex.h"
#include "protocol.h"
#include "client/snapshot.h"
#include "headless/snapshot_output.h"
#include "headless/snapshot_size.h"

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
const std::vector<std::string> VIEWS(CAMERA_VIEWS.begin(), CAMERA_VIEWS.end());

// "iso, top, ...".
std::string views_text() {
  std::string text;
  for (const std::string& view : VIEWS) text += (text.empty() ? "" : ", ") + view;
  return text;
}

std::string random_tag() { return random_hex(1); }

struct Request {
  std::optional<std::string> file;
  std::optional<int> port;
  std::vector<std::string> views;
  bool sheet = false;  // one picture of four views: `views` is left at iso
  std::optional<int> width, height;
  int image_side = DEFAULT_IMAGE_SIDE;
  std::optional<std::string> out;
  PictureState state;  // only the aspects asked are set
  // In the cached pictures' names: one call's pictures never replace
  // another's, of a file of the same name or another client's.
  std::string tag = random_tag();
};

std::optional<std::vector<std::string>> read_names(const json& arguments, const char* key) {
  if (!arguments.contains(key) || arguments[key].is_null()) return std::nullopt;
  const json& names = arguments[key];
  const std::string message = std::string("`") + key + "` must be an array of part names";
  if (!names.is_array()) throw ArgumentError{message};
  std::vector<std::string> out;
  for (const json& name : names) {
    if (!name.is_string()) throw ArgumentError{message};
    out.push_back(name.get<std::string>());
  }
  return out;
}

PictureState read_state(const json& arguments) {
  PictureState state;
  state.isolate = read_names(arguments, "isolate");
  state.hide = read_names(arguments, "hide");
  if (const std::optional<std::string> section = optional_string(arguments, "section")) {
    Result<Section> parsed = parse_section_text(*section);
    if (!parsed) throw ArgumentError{"`section`: " + parsed.error()};
    state.section = parsed.value();
  }
  state.ground = optional_bool(arguments, "ground");
  state.kicad = optional_bool(arguments, "kicad").value_or(false);
  return state;
}

bool asks_state(const PictureState& s) { return s.isolate || s.hide || s.section || s.ground || s.kicad; }

std::vector<std::string> read_views(const json& arguments) {
  if (!arguments.contains("views") || arguments["views"].is_null()) return {"iso"};
  const json& views = arguments["views"];
  if (!views.is_array() || views.empty()) throw ArgumentError{"`views` must be a non-empty array of view names"};
  std::vector<std::string> out;
  for (const json& view : views) {
    if (!view.is_string() || std::find(VIEWS.begin(), VIEWS.end(), view.get<std::string>()) == VIEWS.end()) {
      throw ArgumentError{"each of `views` must be one of " + views_text()};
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
  r.width = optional_int(arguments, "width", 1, MAX_PICTURE_SIDE);
  r.height = optional_int(arguments, "height", 1, MAX_PICTURE_SIDE);
  r.image_side = optional_int(arguments, "image_side", 16, MAX_PICTURE_SIDE).value_or(DEFAULT_IMAGE_SIDE);
  r.out = optional_string(arguments, "out");
  if (r.out && r.out->empty()) throw ArgumentError{"`out` is empty"};
  if (Status size = check_picture_size(r.width, r.height); !size) throw ArgumentError{size.error()};
  r.state = read_state(arguments);
  if (r.port && asks_state(r.state)) {
    throw ArgumentError{"`isolate`, `hide`, `section`, `ground` and `kicad` go with `file`; a running preview is "
                        "pictured as it shows: change it with the isolate, hide, section and toggle tools"};
  }
  return r;
}

// XDG_CACHE_HOME counts only when it is an absolute path: /var/c gives
// /var/c/qorin-vistel/snapshots. Otherwise HOME is used, and the current directory when HOME is
// unset or empty.
std::string pictures_dir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && *cache == '/') return std::string(cache) + "/qorin-vistel/snapshots";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.cache/qorin-vistel/snapshots";
}

// Port 8780 gives "preview-8780" and models/car.v2.glb gives "car.v2", as only the last extension
// goes. A name ending in a slash has no stem and becomes "picture".
std::string stem_of(const Request& r) {
  if (!r.file) return "preview-" + std::to_string(*r.port);
  std::string name = std::filesystem::path(*r.file).stem().string();
  return name.empty() ? "picture" : name;
}

// What a picture shows, in its file name and its text.
std::string name_of(const Request& r, std::size_t i) { return r.sheet ? "sheet" : r.views[i]; }

// Where the full picture of `view` goes.
std::string full_path(const Request& r, const std::string& view) {
  // Reported as written: a relative `out` is under the server's folder, not the client's.
  if (r.out) return picture_path(std::filesystem::absolute(*r.out).lexically_normal().string(), view, r.views.size() > 1);
  return pictures_dir() + "/" + stem_of(r) + "-" + view + "-" + r.tag + ".png";
}

// Draws `asks` of the file or of the running preview.
Result<std::vector<std::string>> draw(const Request& r, const std::vector<SnapshotAsk>& asks) {
  if (r.file) {
    Result<HeadlessSession*> session = warm_session(*r.file, r.state.kicad);
    if (!session) return Error{session.error()};
    if (Status applied = apply_picture_state(*session.value()->preview().shared, r.state); !applied) {
      return Error{applied.error()};
    }
    Result<std::vector<std::string>> pngs = session.value()->pictures(asks, PICTURE_LIMIT);
    // A page that could not draw is not kept; one whose call was cancelled keeps its view.
    if (!pngs && !cancel_requested()) drop_session(*r.file, r.state.kicad);
    return pngs;
  }
  // A preview nobody has open gets a page of this server's own.
  if (Status page = ensure_page(static_cast<std::uint16_t>(*r.port)); !page) return Error{page.error()};
  const auto port = static_cast<std::uint16_t>(*r.port);
  std::vector<std::string> pngs;
  for (const SnapshotAsk& ask : asks) {
    // A page closed a moment ago counts as open for half a minute: when
    // none takes the picture soon, one of this server's own is opened too.
    bool opened = false;
    const PictureWait open_one_if_slow = [&](std::optional<std::uint64_t>, std::chrono::steady_clock::duration waited) {
      if (opened || waited < std::chrono::seconds(3)) return;
      opened = true;
      open_own_page(port);
    };
    Result<std::string> png = preview_picture(port, ask, false, open_one_if_slow);
    if (!png && png.error().starts_with(NO_PAGE_ERROR)) {
      // The page it last heard from has gone since: one of this server's own draws it.
      if (Status page = ensure_page(port, true); !page) return Error{page.error()};
      png = preview_picture(port, ask, false);
    }
    if (!png && png.error().find("GPU stopped answering") != std::string::npos) {
      (void)ensure_page(port, true);  // a page of this server's own starts again for the next picture
    }
    if (!png) return Error{png.error()};
    pngs.push_back(std::move(png.value()));
  }
  return pngs;
}

// "; drawn by gl (...)" for a file's pictures; a fallback to SwiftShader is
// logged on standard error, once in the server's life.
std::string drawn_by(const Request& r) {
  if (!r.file) return "";
  Result<HeadlessSession*> session = warm_session(*r.file, r.state.kicad);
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
  // A picture whose size cannot be read is left as it is. A factor below 1 therefore implies a
  // readable size, which fitted() relies on when it takes the value unchecked.
  if (!size) return 1;
  double factor = std::min(1.0, static_cast<double>(image_side) / std::max(size->width, size->height));
  if (png.size() > IMAGE_BYTE_LIMIT) {
    // Bytes grow roughly with the pixel count, the square of the side, hence the square root; 0.9
    // adds some slack. A 2000x1000 picture of 4,000,000 bytes gets 0.9 * 0.5 = 0.45, less than the
    // 0.512 that a side of 1024 needs, and is redrawn at 900x450.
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

// Everything but an .svg extension, in upper or lower case, counts as a model, including a URL
// without an extension. The length test comes first and guards the indexing.
bool is_model(const Request& r) {
  if (!r.file) return true;  // a running preview's page says for itself; its pictures are shrunk after
  const std::string ext = std::filesystem::path(*r.file).extension().string();
  return !(ext.size() == 4 && std::tolower(ext[1]) == 's' && std::tolower(ext[2]) == 'v' && std::tolower(ext[3]) == 'g');
}

// The file being pictured, when it is a local one.
std::optional<std::string> local_source(const Request& r) {
  if (!r.file || r.file->starts_with("http://") || r.file->starts_with("https://")) return std::nullopt;
  return r.file;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + json(name).dump();
  return out;
}

// "; set for this file: only "U1" shown, section z at 0.5": what the
// arguments changed, which later pictures of the file keep.
std::string state_text(const PictureState& state) {
  std::vector<std::string> parts;
  if (state.isolate) parts.push_back(state.isolate->empty() ? "no isolation" : "only " + joined(*state.isolate) + " shown");
  if (state.hide) parts.push_back(state.hide->empty() ? "nothing hidden" : joined(*state.hide) + " hidden");
  if (state.section) {
    char at[32];
    std::snprintf(at, sizeof at, "%g", state.section->at);
    parts.push_back(state.section->axis == "off" ? "no section"
                                                 : "section " + state.section->axis + " at " + at +
                                                       (state.section->flip ? ", keeping what lies above" : ""));
  }
  if (state.ground) parts.push_back(*state.ground ? "ground on" : "ground off");
  if (parts.empty()) return "";
  std::string out = "; set for this file: ";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

// A client's `out` goes only to a new file or over a PNG, into a folder
// that exists; the server's own picture folder is made when missing.
Status check_outputs(const Request& r) {
  for (std::size_t i = 0; i < r.views.size(); ++i) {
    const std::string path = full_path(r, name_of(r, i));
    if (!r.out) continue;
    if (Status usable = check_snapshot_output(path, OutputRule::NewOrPng, local_source(r)); !usable) {
      return Error{"write " + path + ": " + usable.error()};
    }
  }
  return Done{};
}

Status write_pictures(const Request& r, const std::vector<std::string>& pngs) {
  for (std::size_t i = 0; i < r.views.size(); ++i) {
    const std::string path = full_path(r, name_of(r, i));
    if (r.out) {
      if (Status written = write_snapshot_output(path, pngs[i], OutputRule::NewOrPng); !written) {
        return Error{"write " + path + ": " + written.error()};
      }
      continue;
    }
    const std::string dir = std::filesystem::path(path).parent_path().string();
    if (Status made = make_directories(dir); !made) return Error{"mkdir " + dir + ": " + made.error()};
    if (Status written = replace_file(path, pngs[i]); !written) return Error{"write " + path + ": " + written.error()};
  }
  return Done{};
}

json snapshot(const json& arguments, const json& schema) {
  refuse_unknown(arguments, schema);
  const Request r = read_request(arguments);
  // Before anything is drawn: a picture that cannot be kept is not worth drawing.
  if (Status usable = check_outputs(r); !usable) return error_result(usable.error());
  Result<std::vector<std::string>> full = draw(r, full_asks(r, is_model(r) && r.file.has_value()));
  if (!full) return failed_result("snapshot", full.error());
  if (!r.out) prune_cached_pictures(pictures_dir());
  json content = json::array();
  if (Status written = write_pictures(r, full.value()); !written) return error_result(written.error());
  Result<std::vector<std::string>> images = fitted(r, full.value());
  if (!images) return failed_result("snapshot", images.error());
  const std::string renderer = drawn_by(r);
  const std::string shown = state_text(r.state);
  if (const std::optional<std::string> stale = r.file ? stale_warning(*r.file) : std::nullopt) {
    content.push_back({{"type", "text"}, {"text", *stale}});
  }
  for (std::size_t i = 0; i < r.views.size(); ++i) {
    const std::string& image = images.value()[i];
    const std::string path = full_path(r, name_of(r, i));
    const std::string what = r.sheet ? "sheet of iso, top, front, right" : r.views[i];
    const std::optional<std::string> warning = png_warning(full.value()[i]);
    content.push_back({{"type", "text"},
                       {"text", what + ": full picture " + describe_png_size(full.value()[i]) + " written to " +
                                    path + "; image below " + describe_png_size(image) + ", " +
                                    std::to_string(image.size()) + " bytes" + renderer + shown +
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
      "Draw a model or drawing and return PNG pictures you can look at: a " + model_files_text() +
      " file (the others are drawn as the .glb converted from them). Give `file` (a "
      "local path, or an http(s) URL) to have it drawn by a headless browser that this "
      "server keeps ready for that file, so later pictures of it are quick and follow changes to "
      "the file; or give `port` to picture what a running preview (the `preview` tool) shows. "
      "`views` picks the camera sides (default [\"iso\"]); the model is fitted to each picture. "
      "`sheet: true` instead returns ONE image with the iso, top, front and right views in a "
      "labelled 2x2 grid (top above front, right beside front, iso top right; each quadrant half "
      "the picture's width and height): the cheapest way to "
      "see a model from all sides at once; use `views` when you need one side in full detail. "
      "A model picture is 1024x640 unless `width`/`height` are given; a drawing is drawn whole, "
      "1280 pixels on its long side unless asked; at most 16,777,216 pixels (4096x4096) a picture. Each returned image is at most `image_side` "
      "pixels on its long side (default 1024) and at most 1,000,000 bytes (drawn again smaller "
      "when needed); the full picture is written to `out` (with -VIEW before the extension for "
      "several views) or to ~/.cache/qorin-vistel/snapshots/NAME-VIEW-TAG.png (TAG new for each call), and its path is given "
      "beside each image. A preview given by `port` that no page shows is opened in a headless page "
      "of this server's own, kept for later pictures. With `file`, `isolate`, `hide`, `section` and "
      "`ground` set what the picture shows, as the isolate, hide and section tools would (and "
      "stay so for later pictures of the file); aspects not given stay as they are. Up to four "
      "files are kept ready at once (the one used longest ago, or one unused for 5 minutes by "
      "default, is let go; its view is kept); a picture of a file that is gone or still being "
      "written starts with a warning that it shows the version read before.";
  tool.input_schema = {
      {"type", "object"},
      {"properties",
       {{"file", {{"type", "string"}, {"description", "A local or http(s) " + model_files_text() + " file"}}},
        {"port", {{"type", "integer"}, {"minimum", 1}, {"maximum", 65535}, {"description", "Port of a running preview, instead of `file`: drawn by its open page, or by a headless page this server opens on it"}}},
        {"views", {{"type", "array"}, {"minItems", 1}, {"items", {{"type", "string"}, {"enum", VIEWS}}}, {"description", "Camera sides, one picture each"}}},
        {"sheet", {{"type", "boolean"}, {"description", "One image of the iso, top, front and right views in a labelled 2x2 grid, instead of `views` (3D models)"}}},
        {"width", {{"type", "integer"}, {"minimum", 1}, {"maximum", MAX_PICTURE_SIDE}, {"description", "Full picture width in pixels"}}},
        {"height", {{"type", "integer"}, {"minimum", 1}, {"maximum", MAX_PICTURE_SIDE}, {"description", "Full picture height in pixels"}}},
        {"image_side", {{"type", "integer"}, {"minimum", 16}, {"maximum", MAX_PICTURE_SIDE}, {"description", "Longest side of each returned image (default 1024)"}}},
        {"out", {{"type", "string"}, {"description", "Where to write the full picture: a new file, or an existing PNG to replace, in a folder that exists"}}},
        {"isolate", {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", "With `file`: show only these parts (names as the `parts` tool lists them); [] ends an isolation"}}},
        {"hide", {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", "With `file`: leave these parts out; [] shows every hidden part again"}}},
        {"section", {{"type", "string"}, {"description", "With `file`: cut the model, AXIS:AT[:flip] (\"z:0.5\" keeps the lower half; :flip the upper), or \"off\""}}},
        {"ground", {{"type", "boolean"}, {"description", "With `file`: draw the ground and its shadow (default true)"}}},
        {"kicad", {{"type", "boolean"}, {"description", "With `file`: take the model as Z-up already (a KiCad export) rather than Y-up"}}}}},
      {"additionalProperties", false},
  };
  tool.call = [schema = tool.input_schema](const json& arguments) { return snapshot(arguments, schema); };
  return tool;
}

}  // namespace qv::mcp
