// What a tool is to the server: its name, what it tells an assistant, the
// JSON Schema of its arguments, and the call. A call that fails for a
// reason the caller can act on (bad arguments, a missing file, a model
// that does not load, no browser) is a result with isError, not a
// protocol error, so the assistant reads the message.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv::mcp {

using json = nlohmann::json;

struct Tool {
  std::string name;
  std::string title;
  std::string description;
  json input_schema;
  std::function<json(const json& arguments)> call;
};

// A text result, or an error result the server keeps serving after.
json text_result(const std::string& text);
json error_result(const std::string& message);
// The error result of `tool`: "TOOL failed: MESSAGE", the prefix not doubled
// when the message has it already (as a command's own line may).
json failed_result(const std::string& tool, const std::string& message);

// Argument readers: the value, or throw ArgumentError with a message that
// names the argument.
struct ArgumentError {
  std::string message;
};
std::optional<std::string> optional_string(const json& arguments, const std::string& name);
std::optional<int> optional_int(const json& arguments, const std::string& name, int low, int high);
std::optional<bool> optional_bool(const json& arguments, const std::string& name);
std::string required_string(const json& arguments, const std::string& name);
// Refuses members the schema does not name.
void refuse_unknown(const json& arguments, const json& schema);

}  // namespace qv::mcp
