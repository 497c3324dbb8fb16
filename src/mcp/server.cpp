#include "mcp/server.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "headless/cleanup.h"
#include "mcp/tools.h"
#include "mcp/transport.h"

namespace qv {
namespace mcp {
namespace {

constexpr const char* LATEST_VERSION = "2025-06-18";
const std::vector<std::string> VERSIONS = {"2025-06-18", "2025-03-26"};

const std::vector<Tool>& tools() {
  static const std::vector<Tool> table = all_tools();
  return table;
}

// The client's version when this server speaks it, else the newest it does.
json initialize(const json& params) {
  std::string version = LATEST_VERSION;
  if (params.is_object() && params.contains("protocolVersion") && params["protocolVersion"].is_string()) {
    const std::string asked = params["protocolVersion"];
    if (std::find(VERSIONS.begin(), VERSIONS.end(), asked) != VERSIONS.end()) version = asked;
  }
  return {{"protocolVersion", version},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "qorin-vistel"}, {"title", "qorin-vistel"}, {"version", "0.1.0"}}},
          {"instructions",
           "Pictures and facts of .glb models and .svg drawings: `snapshot` to look at a file, `info` for its "
           "facts, `preview` to show it to the user, `toggle` to switch a shown preview's toolbar; `parts` lists a "
           "model's parts, and `hide`, `show`, `isolate`, `select` and `section` change what the next "
           "`snapshot` of the same file or port shows."}};
}

json list_tools() {
  json list = json::array();
  for (const Tool& tool : tools()) {
    list.push_back({{"name", tool.name}, {"title", tool.title}, {"description", tool.description},
                    {"inputSchema", tool.input_schema}});
  }
  return {{"tools", list}};
}

void call_tool(const json& id, const json& params) {
  const std::string name = params.is_object() ? params.value("name", "") : "";
  const auto tool = std::find_if(tools().begin(), tools().end(), [&](const Tool& t) { return t.name == name; });
  if (tool == tools().end()) return send_error(id, INVALID_PARAMS, "unknown tool: " + name);
  const json arguments = params.contains("arguments") ? params["arguments"] : json::object();
  json result;
  try {
    if (!arguments.is_object()) throw ArgumentError{"`arguments` must be an object"};
    result = tool->call(arguments);
  } catch (const ArgumentError& error) {
    result = error_result("bad arguments: " + error.message);
  } catch (const std::exception& error) {
    result = error_result(name + " failed: " + error.what());
  }
  std::cerr << "[mcp] " << name << (result.value("isError", false) ? " failed" : " done") << std::endl;
  send_result(id, std::move(result));
}

// Tool calls run one at a time on a thread of their own, so the reader
// keeps answering pings and notices at once when standard input closes.
class CallQueue {
 public:
  CallQueue() : worker_([this] { run(); }) { worker_.detach(); }
  void push(json id, json params) {
    {
      std::lock_guard guard(lock_);
      calls_.emplace_back(std::move(id), std::move(params));
    }
    ready_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::unique_lock guard(lock_);
      ready_.wait(guard, [this] { return !calls_.empty(); });
      auto [id, params] = std::move(calls_.front());
      calls_.pop_front();
      guard.unlock();
      call_tool(id, params);
    }
  }
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::pair<json, json>> calls_;
  std::thread worker_;
};

bool valid_id(const json& id) { return id.is_string() || id.is_number_integer(); }

void handle(const std::string& line, CallQueue& calls) {
  const json message = json::parse(line, nullptr, false);
  if (message.is_discarded()) return send_error(nullptr, PARSE_ERROR, "parse error: not JSON");
  if (!message.is_object() || message.value("jsonrpc", "") != "2.0" || !message.contains("method") ||
      !message["method"].is_string()) {
    // A response from the client (this server sends no requests) is ignored.
    if (message.is_object() && (message.contains("result") || message.contains("error"))) return;
    return send_error(message.is_object() && message.contains("id") ? message["id"] : nullptr, INVALID_REQUEST,
                      "invalid request: expected one JSON-RPC 2.0 message per line");
  }
  const std::string method = message["method"];
  if (!message.contains("id")) return;  // notifications (initialized, cancelled): nothing to answer
  const json& id = message["id"];
  if (!valid_id(id)) return send_error(nullptr, INVALID_REQUEST, "invalid request: id must be a string or an integer");
  const json params = message.contains("params") ? message["params"] : json::object();
  if (method == "initialize") return send_result(id, initialize(params));
  if (method == "ping") return send_result(id, json::object());
  if (method == "tools/list") return send_result(id, list_tools());
  if (method == "tools/call") return calls.push(id, params);
  send_error(id, METHOD_NOT_FOUND, "method not found: " + method);
}

}  // namespace
}  // namespace mcp

void run_mcp() {
  // A client that stops reading must not end the server before its cleanup.
  std::signal(SIGPIPE, SIG_IGN);
  mcp::claim_standard_output();
  run_cleanups_on_signals();
  mcp::CallQueue calls;
  std::cerr << "[mcp] qorin-vistel MCP server on standard input and output" << std::endl;
  while (const std::optional<std::string> line = mcp::read_message_line()) {
    if (!line->empty()) mcp::handle(*line, calls);
  }
  // The client is gone: whatever is still running for it goes too, unanswered.
  mcp::close_output();
  clean_up_and_exit(0);
}

}  // namespace qv
