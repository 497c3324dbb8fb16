// What a completion script needs to know about the command tree: every
// subcommand, its options and positionals, and what each value may be.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qv {

// What to offer for a value: nothing (free text such as a port), a fixed
// list of words, or the names of files.
struct ValueCompletion {
  enum Kind { Text, Words, Files } kind = Text;
  std::vector<std::string> words;
};

struct OptionSpec {
  std::string name;  // "--port" or "-h"
  std::string help;
  bool takes_value = false;
  std::string value_name;  // "PORT"
  ValueCompletion value;
  std::vector<std::string> excludes{};  // options that may not be given with it ("--file")
};

struct PositionalSpec {
  std::string value_name;  // "SOURCE"
  ValueCompletion value;
};

struct CommandSpec {
  std::string name;
  std::string help;
  std::vector<OptionSpec> options;
  std::vector<PositionalSpec> positionals;
};

struct CompletionModel {
  std::string program;
  std::vector<OptionSpec> options;  // of the program itself
  std::vector<CommandSpec> commands;
};

CompletionModel completion_model(const CLI::App& app);

// The names of the options of `command` that take a value.
std::vector<std::string> valued_option_names(const CommandSpec& command);
std::vector<std::string> option_names(const std::vector<OptionSpec>& options);
std::vector<std::string> command_names(const CompletionModel& model);

std::string join(const std::vector<std::string>& words, const std::string& separator = " ");

// Single-quoted so that bash, zsh and fish all read it back unchanged.
std::string quoted(const std::string& text);

void write_bash_completions(const CompletionModel& model, std::ostream& out);
void write_zsh_completions(const CompletionModel& model, std::ostream& out);
void write_fish_completions(const CompletionModel& model, std::ostream& out);

}  // namespace qv
