// The building blocks of every preview served on 8780-8800: resolve, bind,
// make, serve. The `view` command (app/preview_command.h) announces and opens
// the tab between them; the MCP server's `preview` tool uses them in its own process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"
#include "view/context.h"
#include "view/live_routes.h"
#include "view/server.h"
#include "view/source.h"

namespace qv {

struct FirstConversion;

// The file a preview serves: a local path as typed, a URL downloaded; a
// directory, FIFO or device is refused. The error follows "view failed: ".
Result<ResolvedSource> resolve_preview_file(const std::string& source, const std::optional<std::string>& title);

// As resolve_preview_file, for `view`: a local file of a converted format is
// served at once when its conversion is quick (or cached), and else while it
// runs (`running` set), the page showing its steps; a conversion that fails
// quickly fails before anything is served. Detached, it converts first: the
// ready line promises the model.
Result<ResolvedSource> resolve_for_view(const std::string& source, const std::optional<std::string>& title,
                                        bool detach, std::shared_ptr<FirstConversion>& running);

// The listener: `wanted`, or with 0 the first free port of 8780-8800 (see
// pick_free_port). The error is the whole line: "bind 127.0.0.1:PORT: ...".
Result<BoundPort> bind_preview_port(std::uint16_t wanted);

// A preview ready to serve. Its state lives as long as the process: the
// threads that serve and watch it are never joined.
struct Preview {
  BoundPort bound;
  std::string page_url;  // through the workspace's proxy when there is one
  bool local = true;     // a local source, watched for new versions
  std::string converted_from;  // the source a served .glb was converted from
  SharedContext* shared = nullptr;
  LiveHub* live = nullptr;
  // The first conversion, still running when the preview starts serving.
  std::shared_ptr<FirstConversion> converting = {};
};

Preview make_preview(const ResolvedSource& resolved, const BoundPort& bound, const std::string& source, bool kicad);

// Watches the file, runs `beside` on a thread of its own (the command opens
// the workspace tab so) and serves until the listener is shut down. It
// starts threads: a fork must come before it.
Status serve_preview(const Preview& preview, const std::function<void()>& beside = {});

// Marks a preview made from resolve_for_view's source as still converting.
void mark_converting(Preview& preview, std::shared_ptr<FirstConversion> running);


}  // namespace qv
