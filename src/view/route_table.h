// The one table of the preview server's routes: what each (method, path)
// answers, on which previews, and the header lines its replies carry. The
// server dispatches through it and the request fuzz target checks against it.
#pragma once

#include <span>
#include <string_view>

#include "view/context.h"

namespace qv {

// Which previews have a route.
enum class Previews { Model, Drawing, Both };

// What answers a route; handle_request (routes.cpp) switches on it.
enum class Answer {
  Page,
  Asset,    // an embedded file, sent in place
  Content,  // the previewed file, streamed from disk
  Manifest,
  State,
  Health,
  Toggle,
  Reveal,
  Parts,
  ViewChange,
  Events,          // needs the live hub
  SnapshotAsk,     // needs the live hub
  SnapshotAnswer,  // needs the live hub: a picture's id after the path
};

struct Route {
  std::string_view method;
  // Compared exactly with the target's path, up to its "?". A row whose
  // path ends in "{id}" takes any one segment there, not empty (the route
  // itself reads the id, and answers 404 for one that is not a number).
  std::string_view path;
  Previews previews;
  Answer answer;
  // What a 200 reply carries; an empty content type is the answer's own
  // (a picture's PNG, else a JSON reply), an empty Cache-Control no line.
  std::string_view content_type;
  std::string_view cache_control;
  // The embedded bytes of an Asset row.
  std::string_view (*asset)() = nullptr;
};

std::span<const Route> route_table();

// Whether the route answers without a running page hub (events, snapshots
// need one; a preview without it answers them "not found").
bool needs_live_hub(const Route& route);

// The row for a request's method and path (the query left off) on a preview
// of `kind`; nullptr for one the server answers 404 "not found".
const Route* find_route(std::string_view method, std::string_view path, SourceKind kind);

}  // namespace qv
