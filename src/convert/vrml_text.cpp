#include "convert/vrml_text.h"

#include <cstdlib>

namespace qv {
namespace {

constexpr std::string_view AMBIENT = "ambientIntensity";

// Copies the number after "ambientIntensity" at `at`, clamped to 1; returns
// the position after it.
std::size_t copy_ambient(std::string_view text, std::size_t at, std::string& out) {
  std::size_t pos = at + AMBIENT.size();
  // VRML takes any white space between a field and its value, new lines too.
  while (pos < text.size() && std::string_view(" \t\r\n").find(text[pos]) != std::string_view::npos) ++pos;
  // The number's own characters only: whatever follows goes through the
  // main loop, another ambientIntensity included.
  std::size_t end = pos;
  while (end < text.size() && std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) ++end;
  const std::string number(text.substr(pos, end - pos));
  out.append(text.substr(at, pos - at));
  char* parsed_end = nullptr;
  const double value = std::strtod(number.c_str(), &parsed_end);
  const bool numeric = !number.empty() && parsed_end == number.c_str() + number.size();
  out.append(numeric && value > 1.0 ? "1" : number);
  return end;
}

}  // namespace

std::string readable_vrml(std::string_view text, std::size_t longest) {
  std::string out;
  out.reserve(text.size() + text.size() / longest + 16);
  std::size_t line_length = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, AMBIENT.size(), AMBIENT) == 0) {
      const std::size_t before = out.size();
      pos = copy_ambient(text, pos, out);
      const std::size_t newline = out.rfind('\n');
      line_length = newline != std::string::npos && newline >= before ? out.size() - newline - 1
                                                                       : line_length + out.size() - before;
      continue;
    }
    const char c = text[pos++];
    out.push_back(c);
    line_length = c == '\n' ? 0 : line_length + 1;
    if (c == ',' && line_length >= longest) {
      out.push_back('\n');
      line_length = 0;
    }
  }
  return out;
}

bool is_kicad_vrml(std::string_view text) {
  // Its exporters sign the second line ("#kicad StepUp wrl exported").
  const std::string_view head = text.substr(0, 200);
  return head.find("#kicad") != std::string_view::npos || head.find("#KiCad") != std::string_view::npos;
}

}  // namespace qv
