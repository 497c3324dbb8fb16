// How `info` shows its facts: aligned lines for a person, or one compact JSON
// object for a program (members documented in README.md and `info --help`).
#pragma once

#include <string>

#include "info/glb_facts.h"
#include "info/svg_facts.h"

namespace qv {

// `millimetres`: the size read with the file's numbers as millimetres; in
// metres, a size that looks like millimetre numbers says so.
std::string glb_text(const std::string& path, const GlbFacts& facts, bool millimetres = false);
std::string svg_text(const std::string& path, const SvgFacts& facts);
std::string glb_json(const std::string& path, const GlbFacts& facts, bool millimetres = false);
std::string svg_json(const std::string& path, const SvgFacts& facts);

}  // namespace qv
