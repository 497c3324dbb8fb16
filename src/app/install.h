// `install` and `completions`: prepare a user's environment for the tool.
#pragma once

#include <string>
#include <string_view>

#include "app/cli.h"

namespace qv {

void run_install();
void run_completions(Shell shell);

// `base` and `part` with one separator between them; an empty base leaves
// `part` relative to the working directory.
std::string join_path(std::string_view base, std::string_view part);

// Where Debian's bash-completion looks for a user's own scripts when a
// command is first completed in a new shell: the rule of its loader, from
// these three variables (nullptr or empty: unset).
std::string bash_completion_user_dir(const char* user_dir, const char* xdg_data_home,
                                     std::string_view home);

}  // namespace qv
