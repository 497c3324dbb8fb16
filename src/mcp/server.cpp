#include "mcp/server.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/cancel.h"
#include "headless/cleanup.h"
#include "mcp/preview_pages.h"
#include "mcp/tools.h"
#include "mcp/transport.h"
#include "mcp/warm_sessions.h"
#include "protocol.h"

namespace qv {
namespace mcp {
namespace {

constexpr const char* LATEST_VERSION = "2025-06-18";
const std::vector<std::string> VERSIONS = {"2025-06-18", "2025-03-26"};

// Built on first use and then shared. A function-local static is initialized once even if the
// reader and the worker arrive together, and call_tool needs the same table for both begin() and
// end().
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
          {"serverInfo", {{"name", "qorin-vistel"}, {"title", "qorin-vistel"}, {"version", VERSION}}},
          {"instructions",
           "Pictures and facts of .glb models and .svg drawings, and of STEP, IGES, BREP, VRML, STL, OBJ, PLY, 3MF, "
           "AMF, COLLADA, FBX, OFF and .gltf files, shown as the .glb converted from them: `snapshot` to look at a file, `info` for its "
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

// The call's result, or a JSON-RPC error object under "error" for a tool
// that does not exist.
json call_tool(const json& params) {
  const std::string name = params.is_object() && params.contains("name") && params["name"].is_string()
                               ? params["name"].get<std::string>()
                               : "";
  const auto tool = std::find_if(tools().begin(), tools().end(), [&](const Tool& t) { return t.name == name; });
  if (tool == tools().end()) return {{"error", {{"code", INVALID_PARAMS}, {"message", "unknown tool: " + name}}}};
  const json arguments = params.contains("arguments") ? params["arguments"] : json::object();
  if (cancel_requested()) return error_result(name + " failed: " + CANCELLED);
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
  return result;
}

// Files' and previews' headless pages alike.
void end_idle_warm_pages() {
  end_idle_sessions(idle_limit());
  end_idle_pages(idle_limit());
}

// Tool calls run one at a time on a thread of their own, so the reader
// keeps answering pings and cancellations and notices at once when
// standard input closes. Between calls the worker ends warm pages left idle.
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
  // notifications/cancelled: a queued call is dropped, the running one is
  // stopped; neither is answered, as the protocol asks.
  void cancel(const json& id) {
    std::lock_guard guard(lock_);
    const auto queued = std::find_if(calls_.begin(), calls_.end(), [&](const auto& call) { return call.first == id; });
    if (queued != calls_.end()) {
      calls_.erase(queued);
    } else if (running_ && *running_ == id) {
      running_cancelled_ = true;
      request_cancel();
    }
  }

 private:
  void run() {
    for (;;) {
      std::unique_lock guard(lock_);
      const auto look_every = std::clamp<std::chrono::seconds>(idle_limit(), std::chrono::seconds(1), IDLE_CHECK_EVERY);
      if (!ready_.wait_for(guard, look_every, [this] { return !calls_.empty(); })) {
        guard.unlock();
        end_idle_warm_pages();
        continue;
      }
      auto [id, params] = std::move(calls_.front());
      calls_.pop_front();
      running_ = id;
      running_cancelled_ = false;
      clear_cancel();
      guard.unlock();
      json result = call_tool(params);
      guard.lock();
      const bool cancelled = running_cancelled_;
      running_.reset();
      guard.unlock();
      if (!cancelled && result.contains("error")) {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(result["error"])}});
      } else if (!cancelled) {
        send_result(id, std::move(result));
      }
      // A picture's PNG and its base64 leave megabytes free in the heap;
      // they go back to the system, not wait for the next picture.
      ::malloc_trim(0);
      end_idle_warm_pages();
    }
  }
  static constexpr std::chrono::seconds IDLE_CHECK_EVERY{15};
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::pair<json, json>> calls_;
  std::optional<json> running_;
  bool running_cancelled_ = false;
  std::thread worker_;
};

bool valid_id(const json& id) { return id.is_string() || id.is_number_integer(); }

// Set once initialize is answered; before it only initialize and ping are served.
std::atomic<bool> initialized{false};

void notice(const std::string& method, const json& params, CallQueue& calls) {
  if (method == "notifications/cancelled" && params.is_object() && params.contains("requestId") &&
      valid_id(params["requestId"])) {
    calls.cancel(params["requestId"]);
  }
}

void handle(const MessageLine& line, CallQueue& calls) {
  if (line.too_long) {
    return send_error(nullptr, INVALID_REQUEST,
                      "invalid request: a message longer than " + std::to_string(MAX_LINE_BYTES / (1024 * 1024)) +
                          " MB is not read");
  }
  if (nests_deeper_than(line.text, MAX_NESTING)) {
    return send_error(nullptr, INVALID_REQUEST,
                      "invalid request: the message nests deeper than " + std::to_string(MAX_NESTING) + " levels");
  }
  const json message = json::parse(line.text, nullptr, false);
  if (message.is_discarded()) return send_error(nullptr, PARSE_ERROR, "parse error: not JSON");
  if (!message.is_object() || message.value("jsonrpc", "") != "2.0" || !message.contains("method") ||
      !message["method"].is_string()) {
    // A response from the client (this server sends no requests) is ignored.
    if (message.is_object() && (message.contains("result") || message.contains("error"))) return;
    const json id = message.is_object() && message.contains("id") && valid_id(message["id"]) ? message["id"] : nullptr;
    return send_error(id, INVALID_REQUEST, "invalid request: expected one JSON-RPC 2.0 message per line");
  }
  const std::string method = message["method"];
  const json params = message.contains("params") ? message["params"] : json::object();
  if (!message.contains("id")) return notice(method, params, calls);
  const json& id = message["id"];
  if (!valid_id(id)) return send_error(nullptr, INVALID_REQUEST, "invalid request: id must be a string or an integer");
  if (method == "initialize") {
    send_result(id, initialize(params));
    initialized = true;
    return;
  }
  if (method == "ping") return send_result(id, json::object());
  if (!initialized) {
    return send_error(id, INVALID_REQUEST, "invalid request: " + method + " before initialize; initialize first");
  }
  if (method == "tools/list") return send_result(id, list_tools());
  if (method == "tools/call") return calls.push(id, params);
  send_error(id, METHOD_NOT_FOUND, "method not found: " + method);
}

}  // namespace
}  // namespace mcp

void run_mcp() {
  // Every thread that serves a page's request would get a heap of its own
  // (up to eight per core), each keeping what its pictures left free: a
  // long session grew by megabytes a picture. Two are plenty for one call
  // at a time.
  ::mallopt(M_ARENA_MAX, 2);
  // A client that stops reading must not end the server before its cleanup.
  std::signal(SIGPIPE, SIG_IGN);
  mcp::claim_standard_output();
  run_cleanups_on_signals();
  // Never destroyed: its detached worker waits on it until the process
  // ends, which the caller does with clean_up_and_exit once this returns.
  mcp::CallQueue& calls = *new mcp::CallQueue;
  std::cerr << "[mcp] qorin-vistel MCP server on standard input and output" << std::endl;
  while (const std::optional<mcp::MessageLine> line = mcp::read_message_line()) {
    if (line->too_long || !line->text.empty()) mcp::handle(*line, calls);
  }
  // The client is gone: whatever is still running for it goes too, unanswered.
  mcp::close_output();
}

}  // namespace qv
