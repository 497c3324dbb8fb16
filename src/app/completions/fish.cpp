// The fish script. Each completion carries a condition on where the cursor
// stands: which subcommand, and which of its positionals (options and the
// values they take are not counted).
#include "app/completions/model.h"

namespace qv {
namespace {

void write_position_function(const CompletionModel& model, std::ostream& out) {
  std::vector<std::string> valued;
  for (const CommandSpec& c : model.commands) {
    for (const std::string& name : valued_option_names(c)) valued.push_back(quoted(c.name + " " + name));
  }
  out << "# True when the subcommand is $argv[1] ('' before one is given) and, with\n"
      << "# $argv[2], the word at the cursor is its positional number $argv[2] (from 0)\n"
      << "# rather than an option's value.\n"
      << "function __qorin_vistel_at\n"
      << "    set -l command ''\n"
      << "    set -l position 0\n"
      << "    set -l value_next 0\n"
      << "    for word in (commandline -opc)[2..-1]\n"
      << "        if test $value_next = 1\n"
      << "            set value_next 0\n"
      << "        else if test -z \"$command\"\n"
      << "            string match -q -- '-*' $word; or set command $word\n"
      << "        else if string match -q -- '-*' $word\n"
      << "            contains -- \"$command $word\" " << join(valued) << "; and set value_next 1\n"
      << "        else\n"
      << "            set position (math $position + 1)\n"
      << "        end\n"
      << "    end\n"
      << "    test \"$command\" = \"$argv[1]\"; or return 1\n"
      << "    test (count $argv) -lt 2; and return 0\n"
      << "    test $value_next = 0 -a $position = $argv[2]\n"
      << "end\n\n";
}

std::string option_line(const std::string& cmd, const std::string& when, const OptionSpec& o) {
  // -f (no file names) and -F (file names) may not meet on one line.
  const bool files = o.takes_value && o.value.kind == ValueCompletion::Files;
  std::string line = cmd + (files ? "" : " -f") + " -n " + quoted(when);
  line += o.name.size() == 2 ? " -s " + o.name.substr(1) : " -l " + o.name.substr(2);
  // -x takes a value and offers no file names; -r -F takes one and offers them.
  if (o.takes_value) line += o.value.kind == ValueCompletion::Files ? " -r -F" : " -x";
  if (o.value.kind == ValueCompletion::Words) line += " -a " + quoted(join(o.value.words));
  return line + " -d " + quoted(o.help) + "\n";
}

void write_command(const std::string& cmd, const CommandSpec& c, std::ostream& out) {
  const std::string at = "__qorin_vistel_at " + c.name;
  out << cmd << " -f -n " << quoted("__qorin_vistel_at ''") << " -a " << c.name << " -d " << quoted(c.help) << "\n"
      // No file names anywhere in this subcommand but where a positional asks for them.
      << cmd << " -f -n " << quoted(at) << "\n";
  for (const OptionSpec& o : c.options) out << option_line(cmd, at, o);
  for (std::size_t p = 0; p < c.positionals.size(); ++p) {
    const ValueCompletion& value = c.positionals[p].value;
    const std::string when = " -n " + quoted(at + " " + std::to_string(p));
    if (value.kind == ValueCompletion::Words) out << cmd << " -f" << when << " -a " << quoted(join(value.words)) << "\n";
    if (value.kind == ValueCompletion::Files) out << cmd << when << " -F\n";
  }
}

}  // namespace

void write_fish_completions(const CompletionModel& model, std::ostream& out) {
  const std::string cmd = "complete -c " + model.program;
  out << "# fish completion for " << model.program << "\n";
  write_position_function(model, out);
  for (const OptionSpec& o : model.options) out << option_line(cmd, "__qorin_vistel_at ''", o);
  for (const CommandSpec& c : model.commands) write_command(cmd, c, out);
}

}  // namespace qv
