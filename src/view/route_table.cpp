/*
 * Finds the row that answers a request by scanning one constant array from the top. A row is taken
 * when its method is equal, the preview's kind is allowed and its path matches, in full or with
 * one free last segment. Its answer then picks the code to run, and its header values go on the
 * 200 replies. The array never changes after compilation, so lookups need no lock and pointers to
 * its rows stay valid.
 */
#include "view/route_table.h"

#include "view/assets.h"

namespace qv {
namespace {

constexpr std::string_view HTML = "text/html; charset=utf-8";
constexpr std::string_view JSON = "application/json";
constexpr std::string_view SCRIPT = "application/javascript";
constexpr std::string_view WASM = "application/wasm";
constexpr std::string_view NO_STORE = "no-store";
// The viewer's files and decoders change only with the program, and the
// viewer names each decoder with its version in the query.
constexpr std::string_view ONE_DAY = "public, max-age=86400";

// An Asset row must name its function, because the dispatcher calls it without a null check. No
// method and path fit two rows here; if a new row overlapped another, the upper one would win.
constexpr Route ROUTES[] = {
    {"GET", "/", Previews::Both, Answer::Page, HTML, NO_STORE},
    {"GET", "/index.html", Previews::Both, Answer::Page, HTML, NO_STORE},
    {"GET", "/favicon.svg", Previews::Both, Answer::Asset, "image/svg+xml", "", &assets::favicon},
    {"GET", "/model.glb", Previews::Model, Answer::Content, "model/gltf-binary", NO_STORE},
    {"GET", "/image.svg", Previews::Drawing, Answer::Content, "image/svg+xml", NO_STORE},
    {"GET", "/viewer/qorin-3d-viewer.min.js", Previews::Both, Answer::Asset, SCRIPT, ONE_DAY, &assets::viewer_js},
    {"GET", "/viewer/style.css", Previews::Both, Answer::Asset, "text/css", ONE_DAY, &assets::style_css},
    // The decoders, fetched by the viewer only for a compressed model. Draco
    // and meshopt keep the names the engine asks for on its public host, so
    // its configuration only changes the base; the KTX2 transcoder keeps the
    // names its Emscripten loader expects.
    {"GET", "/viewer/decoders/draco_wasm_wrapper_gltf.js", Previews::Both, Answer::Asset, SCRIPT, ONE_DAY,
     &assets::draco_wrapper_js},
    {"GET", "/viewer/decoders/draco_decoder_gltf.wasm", Previews::Both, Answer::Asset, WASM, ONE_DAY,
     &assets::draco_decoder_wasm},
    {"GET", "/viewer/decoders/meshopt_decoder.js", Previews::Both, Answer::Asset, SCRIPT, ONE_DAY,
     &assets::meshopt_decoder_js},
    {"GET", "/viewer/decoders/basis_transcoder.js", Previews::Both, Answer::Asset, SCRIPT, ONE_DAY,
     &assets::basis_transcoder_js},
    {"GET", "/viewer/decoders/basis_transcoder.wasm", Previews::Both, Answer::Asset, WASM, ONE_DAY,
     &assets::basis_transcoder_wasm},
    {"GET", "/api/manifest", Previews::Both, Answer::Manifest, JSON, ""},
    {"GET", "/api/state", Previews::Both, Answer::State, JSON, NO_STORE},
    {"GET", "/api/health", Previews::Both, Answer::Health, JSON, NO_STORE},
    {"POST", "/api/toggle", Previews::Both, Answer::Toggle, JSON, ""},
    {"POST", "/api/reveal", Previews::Both, Answer::Reveal, JSON, ""},
    {"GET", "/api/parts", Previews::Model, Answer::Parts, JSON, NO_STORE},
    {"POST", "/api/view", Previews::Model, Answer::ViewChange, JSON, ""},
    {"GET", "/api/events", Previews::Both, Answer::Events, JSON, NO_STORE},
    {"POST", "/api/snapshot", Previews::Both, Answer::SnapshotAsk, "", NO_STORE},
    {"GET", "/api/snapshot/{id}", Previews::Both, Answer::SnapshotAnswer, "", NO_STORE},
    {"POST", "/api/snapshot/{id}", Previews::Both, Answer::SnapshotAnswer, JSON, NO_STORE},
    {"DELETE", "/api/snapshot/{id}", Previews::Both, Answer::SnapshotAnswer, JSON, NO_STORE},
};

bool serves(Previews previews, SourceKind kind) {
  if (previews == Previews::Both) return true;
  // For a Model row and an Svg preview the two sides are false and true, so the row is not served;
  // for another kind both are false and it is.
  return (previews == Previews::Drawing) == (kind == SourceKind::Svg);
}

constexpr std::string_view ID = "{id}";

bool path_matches(std::string_view row, std::string_view path) {
  if (!row.ends_with(ID)) return path == row;
  row.remove_suffix(ID.size());
  // The prefix "/api/snapshot/" has 14 characters. "/api/snapshot/12" has 16 and passes, while the
  // bare prefix has an empty id and fails here.
  if (!path.starts_with(row) || path.size() == row.size()) return false;
  // In "/api/snapshot/12/png" the search from index 14 finds a slash at 16, so a second segment is
  // refused.
  return path.find('/', row.size()) == std::string_view::npos;
}

}  // namespace

std::span<const Route> route_table() { return ROUTES; }

// True for the answers that handle_request turns into a 404 while shared.live is null. State is
// not among them, since it can also answer without the hub.
bool needs_live_hub(const Route& route) {
  return route.answer == Answer::Events || route.answer == Answer::SnapshotAsk ||
         route.answer == Answer::SnapshotAnswer;
}

const Route* find_route(std::string_view method, std::string_view path, SourceKind kind) {
  for (const Route& route : ROUTES) {
    if (route.method == method && serves(route.previews, kind) && path_matches(route.path, path)) return &route;
  }
  return nullptr;
}

}  // namespace qv
