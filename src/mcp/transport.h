// JSON-RPC 2.0 over standard input and output, one message a line. Only
// protocol messages reach standard output: the program's own descriptor 1
// is pointed at standard error, so a stray print can never corrupt a reply.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "mcp/transport_line.h"

namespace qv::mcp {

// JSON-RPC error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;

// Takes descriptor 1 for the protocol and sends everything else written
// there to standard error. Call once, before any thread starts.
void claim_standard_output();

// The next line of standard input (one too long is marked, its bytes
// dropped); nullopt once it is closed.
std::optional<MessageLine> read_message_line();

// Writes one message as one line; safe from any thread. Does nothing once
// the output is closed.
void send(const nlohmann::json& message);

// Sends nothing more, from any thread: the client is gone, and a call still
// running would otherwise answer with the failure its own clean-up causes.
void close_output();

void send_result(const nlohmann::json& id, nlohmann::json result);
void send_error(const nlohmann::json& id, int code, const std::string& message);

}  // namespace qv::mcp
