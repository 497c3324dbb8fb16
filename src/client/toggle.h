// Switching a toolbar item of a running preview, and finding the preview a
// command talks to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qv {

// on, true, 1 and yes in any ASCII case mean on; off, false, 0 and no off;
// any other word (a typo such as "onn") is nullopt, never taken for off.
std::optional<bool> parse_on(std::string_view text);

// The refusal of a word parse_on does not know, naming the words it does.
std::string unknown_state_message(std::string_view text);

// Unreserved bytes stay; every other byte becomes %XX.
std::string encode_query_value(std::string_view value);

// The port of the preview a command talks to: `port` when given (refused
// only when another user's socket listens there), else the one showing
// `file`, else the lowest on 8780-8800. Found by scan_ports, so only a
// preview whose pid holds its port counts; why others were passed over is
// added to `skipped` (the commands print each through skipped_hint). The
// error says there is none; preview_port_hint says what to do about it.
Result<std::uint16_t> preview_port(std::uint16_t port, const std::optional<std::string>& file,
                                   std::vector<std::string>* skipped = nullptr);
std::string preview_port_hint(const std::optional<std::string>& file);

// What a preview answered a toggle it took: its state body ("" when that
// could not be read).
struct ToggleReply {
  std::string body;
};

// Posts one toggle to the preview on `port`. The error is the text that
// follows "toggle failed: ": the client's, or the preview's refusal.
Result<ToggleReply> post_toggle(std::uint16_t port, const std::string& name, bool on);

// A preview refuses a toggle inside a success reply: an object whose "ok"
// is false. Its "error" text (the whole body when it has none); nullopt for
// any other reply.
std::optional<std::string> refusal_in(const std::string& body);

}  // namespace qv
