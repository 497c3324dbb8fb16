/*
 * Reads an SVG's size and element count in one pass of the expat parser. read_svg_facts runs the
 * parser, which calls on_start for each start tag; on_start counts it and copies the size
 * attributes of the first svg element into a Scan. Only after the whole document has parsed does
 * dimension turn those texts into numbers, trying the attribute first and the viewBox second.
 * Malformed XML or a document without an svg element gives an Error, while an unusable size just
 * leaves width or height absent.
 */
#include "info/svg_facts.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace qv {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole token read as a script's Number() would: "1e3" and "+5" are
// numbers, "5px" is not.
std::optional<double> whole_number(const std::string& token) {
  if (token.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(token.c_str(), &end);
  // strtod stops at the first character it can't use, so an end short of the token's end means
  // trailing text. The finite check refuses "inf", "nan" and overflow such as "1e999".
  if (end != token.c_str() + token.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Splits at runs of white space and commas, keeping the empty first or
// last piece a leading or trailing comma leaves (as a regular-expression
// split does).
std::vector<std::string> view_box_parts(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // Starts with one empty piece, so even empty text gives one part. ",0 0 24 24" gives five, the
  // first empty, which shifts every number one place along.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < text.size();) {
    if (is_space(text[i]) || text[i] == ',') {
      while (i < text.size() && (is_space(text[i]) || text[i] == ',')) ++i;
      parts.emplace_back();
    } else {
      parts.back() += text[i++];
    }
  }
  return parts;
}

std::string number_text(double value) {
  char buffer[32];
  // The shortest text that reads back as the same double, so 24.0 gives "24". It needs no
  // terminator: result.ptr marks the end.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

struct Scan {
  SvgFacts facts;
  bool root_seen = false;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  Scan& scan = *static_cast<Scan*>(data);
  // Counted before the return below, so nested and non-svg elements are in the total.
  ++scan.facts.elements;
  // The page sizes the first svg element it finds.
  if (scan.root_seen || std::strcmp(name, "svg") != 0) return;
  scan.root_seen = true;
  // expat passes names and values in turn, ended by a null pointer.
  for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) {
    if (std::strcmp(a[0], "width") == 0) scan.facts.width_attribute = a[1];
    if (std::strcmp(a[0], "height") == 0) scan.facts.height_attribute = a[1];
    if (std::strcmp(a[0], "viewBox") == 0) scan.facts.view_box = a[1];
  }
}

std::optional<double> dimension(const std::optional<std::string>& attribute,
                                const std::optional<std::string>& view_box, int index) {
  const std::optional<double> from_attribute = svg_length(attribute.value_or(""));
  // A zero attribute counts as missing: width="0" with viewBox="0 0 24 24" gives 24.
  if (from_attribute && *from_attribute != 0) return from_attribute;
  return view_box_part(view_box.value_or(""), index);
}

}  // namespace

std::optional<double> svg_length(std::string_view value) {
  std::size_t run = 0;
  while (run < value.size() && ((value[run] >= '0' && value[run] <= '9') || value[run] == '.')) ++run;
  if (run == 0) return std::nullopt;
  // The run must be a number as a whole: "1.2.3px" gives the run "1.2.3", where strtod stops after
  // "1.2", so there is no value. A leading sign gives an empty run.
  return whole_number(std::string(value.substr(0, run)));
}

std::optional<double> view_box_part(std::string_view view_box, int index) {
  const std::vector<std::string> parts = view_box_parts(view_box);
  // Four parts make every index from 0 to 3 valid; a larger index is not checked.
  if (parts.size() < 4) return std::nullopt;
  const std::optional<double> number = whole_number(parts[std::size_t(index)]);
  // A zero or negative viewBox size draws nothing; it cannot size the image either.
  if (!number || *number <= 0) return std::nullopt;
  return number;
}

std::string svg_size_line(const SvgFacts& facts) {
  if (!facts.width || !facts.height) return "size unknown — using viewBox or 100%";
  return number_text(*facts.width) + " × " + number_text(*facts.height) + " (intrinsic units)";
}

Result<SvgFacts> read_svg_facts(std::string_view bytes) {
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                      &XML_ParserFree);
  if (!parser) return Error{"out of memory"};
  Scan scan;
  XML_SetUserData(parser.get(), &scan);
  XML_SetStartElementHandler(parser.get(), &on_start);
  // XML_Parse takes its length as an int, so this must come before the cast below.
  if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) return Error{"file larger than 2 GB"};
  if (XML_Parse(parser.get(), bytes.data(), int(bytes.size()), XML_TRUE) == XML_STATUS_ERROR) {
    return Error{std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser.get())) +
                 " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                 std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1)};
  }
  if (!scan.root_seen) return Error{"no <svg> element in the file"};
  scan.facts.file_bytes = bytes.size();
  scan.facts.width = dimension(scan.facts.width_attribute, scan.facts.view_box, 2);
  scan.facts.height = dimension(scan.facts.height_attribute, scan.facts.view_box, 3);
  return scan.facts;
}

}  // namespace qv
