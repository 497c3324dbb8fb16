// Private previews kept warm between calls of the `snapshot` and part
// tools, one per file, each shown by a tab of one shared headless browser
// (headless/browser_tabs.h), so a second picture of the same
// file costs only the drawing. Bounded: at most MAX_WARM_SESSIONS at once
// (the one used longest ago ends to make room), each ended after idle_limit()
// unused, and a file whose picture failed is never kept. The rest end with
// the server. What an ended page showed (toggles, parts hidden or isolated,
// the section) is given to the file's next one. Touched only by the tool
// calls, which run one at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "headless/session.h"
#include "platform/result.h"

namespace qv::mcp {

// A warm page is a tab (a page renderer, its preview's port and threads, the
// model in the GPU's memory); an assistant's task rarely looks at more than
// a few files by turns.
constexpr std::size_t MAX_WARM_SESSIONS = 4;

// How long a warm page stays unused: QORIN_VISTEL_KEEP_RENDERER's seconds,
// as the shell's kept renderer stays after its last picture (default 300;
// 0 ends each page after its call).
std::chrono::seconds idle_limit();

// The session of `source` (a path as given, or a URL), opened on first use;
// one taken as Z-up (`kicad`) is a session of its own.
Result<HeadlessSession*> warm_session(const std::string& source, bool kicad = false);

// Ends the session of `source`, if there is one: its pictures failed, and
// a page that could not draw is not worth its memory.
void drop_session(const std::string& source, bool kicad = false);

// Ends the sessions unused for `limit`.
void end_idle_sessions(std::chrono::steady_clock::duration limit);

}  // namespace qv::mcp
