/*
 * Builds a completion script for bash, zsh or fish by walking the CLI11 parser tree.
 * write_completions picks a writer by shell, and the writer flattens the tree through commands_of
 * and options_of into plain names, help texts and word lists before streaming shell code. Only the
 * words a positional accepts come from a table here instead of the parser. A positional's index in
 * its command's list is also its position on the command line, counted from 0 in the bash script
 * and from 1 in the zsh one.
 */
#include "completions.h"

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <vector>

namespace qv {
namespace {

// The shell functions below spell their own name out as _qorin_vistel, so changing this constant
// changes what the scripts register for but not those functions.
constexpr const char* PROGRAM = "qorin-vistel";

struct OptionInfo {
  std::string name;  // "--port"
  bool takes_value = false;
  std::string help;
};

struct CommandInfo {
  std::string name;
  std::string help;
  std::vector<OptionInfo> options;
  // Words offered for each positional in order; empty: file names.
  std::vector<std::vector<std::string>> positionals;
};

// What the parser cannot say about its positionals: the words they accept.
std::vector<std::string> positional_words(const std::string& command, const std::string& positional,
                                          const std::vector<std::string>& command_names) {
  if (command == "toggle" && positional == "name") return {"axes", "bottom-light", "ground", "measure"};
  if (command == "toggle" && positional == "on") return {"on", "off"};
  if (command == "completions") return {"bash", "zsh", "fish"};
  if (command == "help") return command_names;
  return {};
}

std::vector<OptionInfo> options_of(const CLI::App& app) {
  std::vector<OptionInfo> options;
  // Positionals are in this list too, but one without a short or long name adds nothing in the two
  // loops below.
  for (const CLI::Option* opt : app.get_options()) {
    for (const std::string& s : opt->get_snames()) options.push_back({"-" + s, false, opt->get_description()});
    for (const std::string& l : opt->get_lnames()) {
      // A flag expects at most 0 items, so it counts as taking no value; an option with one
      // argument has a maximum of 1.
      options.push_back({"--" + l, opt->get_items_expected_max() > 0, opt->get_description()});
    }
  }
  return options;
}

std::vector<CommandInfo> commands_of(const CLI::App& app) {
  // The names are gathered in a pass of their own because the positional of help offers all of
  // them, including subcommands that come later in the tree.
  std::vector<std::string> names;
  // The empty filter asks CLI11 for every subcommand; the overload without an argument would give
  // only those parsed on this run.
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  std::vector<CommandInfo> commands;
  for (const CLI::App* sub : app.get_subcommands({})) {
    CommandInfo info{sub->get_name(), sub->get_description(), options_of(*sub), {}};
    for (const CLI::Option* opt : sub->get_options()) {
      if (opt->get_positional()) {
        // An entry is pushed even when no words are known, since leaving it out would shift the
        // position of the positionals after it.
        info.positionals.push_back(positional_words(info.name, opt->get_name(), names));
      }
    }
    commands.push_back(std::move(info));
  }
  return commands;
}

std::string join(const std::vector<std::string>& words, const std::string& separator = " ") {
  std::string out;
  // The separator goes in only once something has been written: {"a", "b"} with "|" gives a|b, and
  // an empty list gives an empty string.
  for (const std::string& w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

// Single-quoted for any of the three shells.
std::string quoted(const std::string& text) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so it closes the string, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> names_of(const std::vector<OptionInfo>& options, bool with_value) {
  std::vector<std::string> names;
  for (const OptionInfo& o : options) {
    if (!with_value || o.takes_value) names.push_back(o.name);
  }
  return names;
}

// Options that take a value swallow the next word.
std::vector<std::string> valued_options(const std::vector<CommandInfo>& commands) {
  // The lists of all commands are merged without removing duplicates; a repeated name in a shell
  // pattern changes nothing.
  std::vector<std::string> valued;
  for (const CommandInfo& c : commands) {
    for (const std::string& n : names_of(c.options, true)) valued.push_back(n);
  }
  return valued;
}

// The script first scans the words before the cursor: the first one that is a subcommand sets
// command, and later ones raise positional unless they start with a dash or follow a valued
// option. With the cursor after "toggle axes", positional is 1, which selects on and off.
void write_bash(const CLI::App& app, std::ostream& out) {
  const std::vector<CommandInfo> commands = commands_of(app);
  std::vector<std::string> command_names;
  for (const CommandInfo& c : commands) command_names.push_back(c.name);
  out << "# bash completion for " << PROGRAM << "\n"
      << "_qorin_vistel() {\n"
      << "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      << "  local command=\"\" positional=0 i word\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    word=\"${COMP_WORDS[i]}\"\n"
      << "    if [[ -z $command ]]; then\n"
      << "      case \"$word\" in " << join(command_names, "|") << ") command=\"$word\" ;; esac\n"
      << "    elif [[ $word != -* && ${COMP_WORDS[i-1]} != @(" << join(valued_options(commands), "|")
      << ") ]]; then\n"
      << "      positional=$((positional + 1))\n"
      << "    fi\n"
      << "  done\n"
      << "  case \"$command\" in\n"
      << "    \"\") COMPREPLY=($(compgen -W " << quoted(join(command_names) + " " + join(names_of(options_of(app), false)))
      << " -- \"$cur\")) ;;\n";
  for (const CommandInfo& c : commands) {
    out << "    " << c.name << ")\n";
    const std::vector<std::string> with_value = names_of(c.options, true);
    // Returning here leaves COMPREPLY empty, and the -o default at registration then makes bash
    // fall back to file names for the option's value.
    if (!with_value.empty()) out << "      case \"$prev\" in " << join(with_value, "|") << ") return ;; esac\n";
    out << "      if [[ $cur == -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W " << quoted(join(names_of(c.options, false))) << " -- \"$cur\"))\n"
        << "      else\n"
        << "        case $positional in\n";
    // The shell counter starts at 0 like p, so the index is written as it is. A word past the last
    // positional matches no branch.
    for (std::size_t p = 0; p < c.positionals.size(); ++p) {
      out << "          " << p << ") ";
      if (c.positionals[p].empty()) {
        out << "COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
      } else {
        out << "COMPREPLY=($(compgen -W " << quoted(join(c.positionals[p])) << " -- \"$cur\")) ;;\n";
      }
    }
    out << "        esac\n"
        << "      fi ;;\n";
  }
  out << "  esac\n"
      << "}\n"
      << "complete -o default -F _qorin_vistel " << PROGRAM << "\n";
}

// Completion runs in two stages. The outer _arguments handles the program's options and sets the
// state to command or args; the "*::" form then narrows the word list to start at the subcommand,
// so the inner _arguments sees it as its command name and counts positionals after it.
void write_zsh(const CLI::App& app, std::ostream& out) {
  const std::vector<CommandInfo> commands = commands_of(app);
  out << "#compdef " << PROGRAM << "\n\n"
      << "_qorin_vistel() {\n"
      << "  local line state\n"
      << "  _arguments -C \\\n";
  for (const OptionInfo& o : options_of(app)) out << "    " << quoted(o.name + "[" + o.help + "]") << " \\\n";
  out << "    '1: :->command' \\\n"
      << "    '*:: :->args'\n"
      << "  case $state in\n"
      << "    command)\n"
      << "      local -a commands\n"
      << "      commands=(\n";
  // _describe splits each entry at the colon into the name and its help.
  for (const CommandInfo& c : commands) out << "        " << quoted(c.name + ":" + c.help) << "\n";
  out << "      )\n"
      << "      _describe command commands ;;\n"
      << "    args)\n"
      << "      case $line[1] in\n";
  for (const CommandInfo& c : commands) {
    out << "        " << c.name << ")\n"
        << "          _arguments";
    for (const OptionInfo& o : c.options) {
      // The ":value: " tail tells _arguments that a word follows the option; its blank action
      // offers nothing. A flag gets no tail, so the next word stays a positional.
      out << " \\\n            " << quoted(o.name + "[" + o.help + "]" + (o.takes_value ? ":value: " : ""));
    }
    for (std::size_t p = 0; p < c.positionals.size(); ++p) {
      const std::string action = c.positionals[p].empty() ? "_files" : "(" + join(c.positionals[p]) + ")";
      // _arguments numbers positionals from 1, hence p + 1. A first positional without known words
      // becomes '1: :_files'.
      out << " \\\n            " << quoted(std::to_string(p + 1) + ": :" + action);
    }
    out << " ;;\n";
  }
  out << "      esac ;;\n"
      << "  esac\n"
      << "}\n\n"
      << "_qorin_vistel \"$@\"\n";
}

void write_fish(const CLI::App& app, std::ostream& out) {
  const std::vector<CommandInfo> commands = commands_of(app);
  std::vector<std::string> command_names;
  for (const CommandInfo& c : commands) command_names.push_back(c.name);
  const std::string cmd = std::string("complete -c ") + PROGRAM;
  out << "# fish completion for " << PROGRAM << "\n";
  for (const OptionInfo& o : options_of(app)) {
    // A two-character name such as -h is a short option and becomes "-s h"; a longer one such as
    // --port loses both dashes and becomes "-l port".
    out << cmd << " -n __fish_use_subcommand " << (o.name.size() == 2 ? "-s " + o.name.substr(1) : "-l " + o.name.substr(2))
        << " -d " << quoted(o.help) << "\n";
  }
  for (const CommandInfo& c : commands) {
    out << cmd << " -n __fish_use_subcommand -f -a " << c.name << " -d " << quoted(c.help) << "\n";
    // The condition holds a space and -n takes a single argument, so it has to be quoted as a
    // whole.
    const std::string when = " -n " + quoted("__fish_seen_subcommand_from " + c.name);
    for (const OptionInfo& o : c.options) {
      out << cmd << when << (o.name.size() == 2 ? " -s " + o.name.substr(1) : " -l " + o.name.substr(2))
          << (o.takes_value ? " -r" : "") << " -d " << quoted(o.help) << "\n";
    }
    for (const std::vector<std::string>& words : c.positionals) {
      // The condition names only the subcommand, not the position, so the words of all its
      // positionals are offered together. A positional without words gets no line, which leaves
      // fish's own file completion in place.
      if (!words.empty()) out << cmd << when << " -f -a " << quoted(join(words)) << "\n";
    }
  }
}

}  // namespace

void write_completions(const CLI::App& app, Shell shell, std::ostream& out) {
  switch (shell) {
    case Shell::Bash: return write_bash(app, out);
    case Shell::Zsh: return write_zsh(app, out);
    case Shell::Fish: return write_fish(app, out);
  }
}

}  // namespace qv
