// A preview of one file that only this process knows of: served on a port
// the system picks (never one of 8780-8800, where `toggle` looks), no tab,
// no ready line. It serves until its listener is shut down or the process ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "view/context.h"
#include "view/live_routes.h"

namespace qv {

struct PrivatePreview {
  std::uint16_t port = 0;
  std::string url;  // http://127.0.0.1:PORT/
  SourceKind kind = SourceKind::Glb;
  SharedContext* shared = nullptr;  // lives as long as the process
  LiveHub* live = nullptr;
  // Shut down (SHUT_RDWR), the preview stops serving and closes it.
  int listener = -1;
};

// `source` as `view` takes it: a local .glb or .svg, or an http(s) URL,
// which is downloaded into `download_dir`. With `follow_changes`, open
// pages follow later versions of a local file, as under `view`. The error
// is the message that follows "snapshot failed: ". With `kicad` the page
// takes the model as Z-up already, as `view --kicad` does.
Result<PrivatePreview> start_private_preview(const std::string& source, const std::string& download_dir,
                                             bool follow_changes, bool kicad = false);

}  // namespace qv
