// KiCad's VRML made readable for OCCT's reader. Promised: without an
// ambientIntensity the text is unchanged but for line breaks added after
// commas; no line goes on past the limit after a comma; an ambientIntensity
// written as a number comes out at most 1.
#include <cstdlib>

#include "check.h"
#include "convert/vrml_text.h"

namespace {

constexpr std::size_t LONGEST = 16;

std::string without_newlines(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);
  const std::string out = qv::readable_vrml(text, LONGEST);
  const bool ambient = text.find("ambientIntensity") != std::string_view::npos;
  if (!ambient) QV_CHECK(without_newlines(out) == without_newlines(text), "text changed: " + out);

  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = std::min(out.find('\n', start), out.size());
    const std::string_view line = std::string_view(out).substr(start, end - start);
    for (std::size_t at = LONGEST - 1; at + 1 < line.size(); ++at) {
      QV_CHECK(line[at] != ',', "a comma past the limit goes on: " + std::string(line));
    }
    start = end + 1;
  }

  // A value as VRML writes one: white space, then the characters of a
  // decimal number, then a separator or the end.
  for (std::size_t at = out.find("ambientIntensity"); at != std::string::npos; at = out.find("ambientIntensity", at + 1)) {
    std::size_t from = at + 16;
    while (from < out.size() && std::string_view(" \t\r\n").find(out[from]) != std::string_view::npos) ++from;
    std::size_t to = from;
    while (to < out.size() && std::string_view("0123456789+-.eE").find(out[to]) != std::string_view::npos) ++to;
    if (to == from || (to < out.size() && std::string_view(" \t\r\n},").find(out[to]) == std::string_view::npos)) continue;
    const std::string number = out.substr(from, to - from);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size()) continue;
    QV_CHECK(!(value > 1.0), "ambientIntensity above 1 kept: " + out.substr(at, 40));
  }
  return 0;
}
