// `qorin-vistel toggle NAME ON`: switch a toolbar item of a running preview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli.h"

namespace qv {

// on, true, 1 and yes in any ASCII case mean on; off, false, 0 and no off;
// any other word (a typo such as "onn") is nullopt, never taken for off.
std::optional<bool> parse_on(std::string_view text);

// The refusal of a word parse_on does not know, naming the words it does.
std::string unknown_state_message(std::string_view text);

// Unreserved bytes stay; every other byte becomes %XX.
std::string encode_query_value(std::string_view value);

// The first port from 8780 to 8800 whose /api/state answers like a preview.
std::optional<std::uint16_t> find_viewer();

// The port of the preview a command talks to: `port` when given, else the
// one showing `file`, else the first on 8780-8800. When there is none it
// prints why (and a hint) and ends the process with `failed`.
std::uint16_t preview_port_or_exit(std::uint16_t port, const std::optional<std::string>& file, int failed);

// A preview refuses a toggle inside a success reply: an object whose "ok"
// is false. Its "error" text (the whole body when it has none); nullopt for
// any other reply.
std::optional<std::string> refusal_in(const std::string& body);

// Ends the process with status 2 on failure.
void run_toggle(const ToggleArgs& args);

}  // namespace qv
