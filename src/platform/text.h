#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Every non-overlapping occurrence, left to right; inserted text is not
// scanned again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// A path's components as the path libraries read it: a leading "/" is a
// component of its own, empty and "." parts drop out except a "." that
// starts a relative path.
std::vector<std::string> path_components(std::string_view path);

// A to Z become a to z; every other byte stays.
std::string ascii_lower(std::string_view text);

// Names that come from outside (file names, titles, part names, replies)
// printed inert: every control character (C0, DEL, and C1 as UTF-8) is
// written as an escape, \x1b for ESC, \n for a line break, \u009b for
// U+009B, so none moves the cursor, recolours the terminal or starts a
// line of its own that looks like ours. Everything else stays as it is.
std::string escape_controls(std::string_view text);

// The same, except that line breaks and tabs stay: for texts that are ours
// but carry something from outside within (a child's error output).
std::string escape_controls_keeping_lines(std::string_view text);

// Whether JSON `text` opens more than `limit` arrays and objects inside one
// another, strings skipped: asked before a recursive parser or walk, which
// a deep enough nesting takes past the stack.
bool nests_deeper_than(std::string_view text, int limit);

}  // namespace qv
