// The zsh script. It works both ways zsh users load completions: as a file
// in fpath (compinit autoloads it by its #compdef line and runs its body
// inside completion) and sourced, as in `source <(qorin-vistel completions
// zsh)`, where it must only register itself: _arguments may not run outside
// a completion.
#include "app/completions/model.h"

namespace qv {
namespace {

// Brackets and backslashes end or escape an _arguments description.
std::string description(const std::string& help) {
  std::string out;
  for (char c : help) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string action(const ValueCompletion& value) {
  switch (value.kind) {
    case ValueCompletion::Words: return "(" + join(value.words) + ")";
    case ValueCompletion::Files: return "_files";
    case ValueCompletion::Text: break;
  }
  return " ";  // a message only: nothing to offer
}

// --port=[help]:PORT: takes --port 8783 and --port=8783 alike; a leading
// "(--file)" stops offering it once --file is on the line.
std::string option_spec(const OptionSpec& o) {
  const std::string excluded = o.excludes.empty() ? "" : "(" + join(o.excludes) + ")";
  if (!o.takes_value) return quoted(excluded + o.name + "[" + description(o.help) + "]");
  return quoted(excluded + o.name + "=[" + description(o.help) + "]:" + o.value_name + ":" + action(o.value));
}

void write_command(const CommandSpec& c, std::ostream& out) {
  out << "        " << c.name << ")\n"
      << "          _arguments";
  for (const OptionSpec& o : c.options) out << " \\\n            " << option_spec(o);
  for (std::size_t p = 0; p < c.positionals.size(); ++p) {
    const PositionalSpec& pos = c.positionals[p];
    out << " \\\n            " << quoted(std::to_string(p + 1) + ":" + pos.value_name + ":" + action(pos.value));
  }
  out << " ;;\n";
}

}  // namespace

void write_zsh_completions(const CompletionModel& model, std::ostream& out) {
  out << "#compdef " << model.program << "\n\n"
      << "_qorin_vistel() {\n"
      << "  local curcontext=$curcontext state line\n"
      << "  typeset -A opt_args\n"
      << "  _arguments -C";
  for (const OptionSpec& o : model.options) out << " \\\n    " << option_spec(o);
  out << " \\\n    '1: :->command' \\\n"
      << "    '*:: :->args'\n"
      << "  case $state in\n"
      << "    command)\n"
      << "      local -a commands\n"
      << "      commands=(\n";
  for (const CommandSpec& c : model.commands) out << "        " << quoted(c.name + ":" + c.help) << "\n";
  out << "      )\n"
      << "      _describe command commands ;;\n"
      << "    args)\n"
      << "      curcontext=${curcontext%:*:*}:" << model.program << "-$line[1]:\n"
      << "      case $line[1] in\n";
  for (const CommandSpec& c : model.commands) write_command(c, out);
  out << "      esac ;;\n"
      << "  esac\n"
      << "}\n\n"
      << "# Autoloaded from fpath the function is named after its file (_qorin-vistel\n"
      << "# or _qorin_vistel); sourced, it is not running inside a completion.\n"
      << "if [[ $funcstack[1] == _qorin[-_]vistel ]]; then\n"
      << "  _qorin_vistel \"$@\"\n"
      << "else\n"
      << "  compdef _qorin_vistel " << model.program << "\n"
      << "fi\n";
}

}  // namespace qv
