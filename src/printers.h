// The three status-line printers every subcommand reports through.
#pragma once

#include <string>
#include <string_view>

namespace qv {

void print_ok(std::string_view message);
void print_error(std::string_view message);
void print_hint(std::string_view message);

// The lines as the printers write them; `colour` is the terminal test.
std::string ok_line(std::string_view message, bool colour);
std::string error_line(std::string_view message, bool colour);
std::string hint_line(std::string_view message, bool colour);

}  // namespace qv
