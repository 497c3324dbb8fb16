// A `snapshot OUT FILE` call's side of the kept renderer
// (headless/kept_renderer.h): the setting, the picture through it (the
// renderer started when none answers), and what `list` and `stop` ask.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "headless/picture_state.h"
#include "headless/session.h"
#include "platform/result.h"
#include "view/snapshot_queue.h"

namespace qv {

// QORIN_VISTEL_KEEP_RENDERER: how many seconds the renderer stays after
// its last picture (default 300); 0 draws in this process, as one run.
Result<int> keep_renderer_seconds();

// The pictures, drawn by this user's kept renderer. nullopt when no renderer
// can be had (it could not start, or ended mid-call): the caller draws
// them itself. The error is the renderer's answer (the page's reason, a
// missing file) or a refusal: a folder or a renderer that is not this user's alone.
// `state` is what the pictures show (whole: headless/picture_state.h).
Result<std::optional<DrawnPictures>> draw_with_kept_renderer(const std::string& source, const std::string& browser,
                                                             const PictureState& state,
                                                             const std::vector<SnapshotAsk>& asks, int keep_seconds);

struct KeptRendererStatus {
  pid_t pid = -1;
  bool answered = false;  // false: it took the connection and said nothing (stopped, busy starting)
  std::vector<std::string> files;
  long idle_seconds = 0;
  long keep_seconds = 0;
};

// The renderer of this user, if one listens; never starts one.
std::optional<KeptRendererStatus> kept_renderer_status();

// Asks it to end; its pid, or nullopt when none listens. The caller waits
// for the pid to end.
std::optional<pid_t> ask_kept_renderer_to_stop();

}  // namespace qv
