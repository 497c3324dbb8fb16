// The three status-line printers every subcommand reports through.
#pragma once

#include <string>
#include <string_view>

namespace qv {

void print_ok(std::string_view message);
void print_error(std::string_view message);
void print_hint(std::string_view message);
void print_warning(std::string_view message);

// Status lines carry these whatever the terminal (a dim reply, a cyan URL).
inline constexpr std::string_view DIM = "\x1b[2m";
inline constexpr std::string_view CYAN = "\x1b[36m";
inline constexpr std::string_view RESET = "\x1b[0m";

// NO_COLOR set to a non-empty value: the common convention for "no colour
// sequences at all", on a terminal or not.
bool no_color();

// `sequence`, or nothing under NO_COLOR.
std::string_view styled(std::string_view sequence);

// The lines as the printers write them; `colour` is the terminal test.
std::string ok_line(std::string_view message, bool colour);
std::string error_line(std::string_view message, bool colour);
std::string hint_line(std::string_view message, bool colour);

}  // namespace qv
