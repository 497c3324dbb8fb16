// Pictures of a private preview, drawn by the browser showing it through the
// same hand-over an open page uses: queued, handed to the page at its next
// poll of api/events, posted back to api/snapshot/ID.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headless/private_preview.h"
#include "platform/result.h"
#include "view/snapshot_queue.h"

namespace qv {

struct TakenPictures {
  Result<std::vector<std::string>> pngs = Error{""};
  // The browser ended or stopped answering (headless/liveness.h): a new
  // one may yet draw them.
  bool browser_lost = false;
  // The page's GPU gave up on a picture: its context is of no more use, so
  // the browser must start again before the next one.
  bool gpu_lost = false;
};

// The browser a picture waits on: its process group, and how it ended
// (nullopt while it runs).
struct BrowserWatch {
  pid_t group = -1;
  std::function<std::optional<std::string>()> ended;
};

// Queues every ask at once (the page draws them one after the other) and
// collects the PNGs in the same order. Fails with the page's own reason
// (a model that cannot be loaded), when the browser ends or stops
// answering, or at `limit`; the pictures not taken are withdrawn.
TakenPictures take_pictures(const PrivatePreview& preview, const BrowserWatch& browser, const std::vector<SnapshotAsk>& asks,
                            std::chrono::steady_clock::duration limit);

}  // namespace qv
