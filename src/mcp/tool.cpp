/*
 * Builds the results that tool calls return and reads their JSON arguments with checks. A tool's
 * call runs refuse_unknown first, then the readers, and turns the outcome into a text or error
 * result. The readers treat a missing argument and an explicit null alike, as not given, and throw
 * ArgumentError on a wrong type or value, so whoever runs a call needs a handler for it.
 */
#include "mcp/tool.h"

namespace qv::mcp {

json text_result(const std::string& text) {
  return {{"content", json::array({{{"type", "text"}, {"text", text}}})}, {"isError", false}};
}

json error_result(const std::string& message) {
  return {{"content", json::array({{{"type", "text"}, {"text", message}}})}, {"isError", true}};
}

json failed_result(const std::string& tool, const std::string& message) {
  const std::string prefix = tool + " failed: ";
  return error_result(message.starts_with(prefix) ? message : prefix + message);
}

std::optional<std::string> optional_string(const json& arguments, const std::string& name) {
  if (!arguments.contains(name) || arguments[name].is_null()) return std::nullopt;
  if (!arguments[name].is_string()) throw ArgumentError{"`" + name + "` must be a string"};
  std::string value = arguments[name].get<std::string>();
  // A path with a NUL in it would be cut there by every system call.
  if (value.find('\0') != std::string::npos) throw ArgumentError{"`" + name + "` contains a NUL character"};
  return value;
}

std::string required_string(const json& arguments, const std::string& name) {
  std::optional<std::string> value = optional_string(arguments, name);
  // An empty string counts as missing here, though optional_string returns it as a given value.
  if (!value || value->empty()) throw ArgumentError{"`" + name + "` is required"};
  return *value;
}

std::optional<int> optional_int(const json& arguments, const std::string& name, int low, int high) {
  if (!arguments.contains(name) || arguments[name].is_null()) return std::nullopt;
  const json& value = arguments[name];
  // JSON clients may send 5 as 5.0, so a float passes when truncating it changes nothing: 5.0
  // passes, 5.5 becomes 5 and is refused.
  const bool whole = value.is_number_integer() || (value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<long long>(value.get<double>())));
  if (!whole || value.get<double>() < low || value.get<double>() > high) {
    throw ArgumentError{"`" + name + "` must be a whole number from " + std::to_string(low) + " to " + std::to_string(high)};
  }
  // The range was checked in double, before narrowing: 4294967297 is refused above rather than
  // wrapping to 1 here.
  return static_cast<int>(value.get<double>());
}

std::optional<bool> optional_bool(const json& arguments, const std::string& name) {
  if (!arguments.contains(name) || arguments[name].is_null()) return std::nullopt;
  if (!arguments[name].is_boolean()) throw ArgumentError{"`" + name + "` must be true or false"};
  return arguments[name].get<bool>();
}

void refuse_unknown(const json& arguments, const json& schema) {
  for (const auto& [name, value] : arguments.items()) {
    if (!schema["properties"].contains(name)) throw ArgumentError{"unknown argument `" + name + "`"};
  }
}

}  // namespace qv::mcp
