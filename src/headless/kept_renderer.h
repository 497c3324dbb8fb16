// The kept renderer: a process of its own that keeps a headless browser per
// file warm between `snapshot OUT FILE` calls of one user, serves them on a
// Unix socket in the user's private folder (headless/kept_dir.h), and ends,
// with every browser stopped and every scratch folder removed, once nobody
// has asked for a picture for the keep time.
//
// A request is one JSON line:
//   {"command":"draw","identity":I,"source":ABSOLUTE,"asks":[QUERY...],"keep":SECONDS}
//   {"command":"status"}   {"command":"stop"}
// and its reply one JSON line, a picture's bytes after it:
//   {"ok":true,"sizes":[N...]} PNG...   {"ok":false,"error":TEXT}
//   {"ok":false,"restart":true} (another identity, or ending: start a new one)
//   {"ok":true,"pid":P,"files":[KEY...],"idleSeconds":S,"keepSeconds":K}
#pragma once

namespace qv {

// The hidden subcommand's body; ends the process.
[[noreturn]] void run_kept_renderer();

}  // namespace qv
