/*
 * Turns the parser's command tree into a plain model of names, help texts and value kinds, then
 * hands it to the writer for the chosen shell. completion_model gathers the subcommand names
 * first, then walks the options and positionals of the program and its subcommands. What a value
 * may be comes from value_of, keyed by command and argument name, so renaming an argument in the
 * parser without changing it there loses its word list. The small helpers at the end serve the
 * script writers.
 */
#include "app/completions/completions.h"

#include <CLI/CLI.hpp>

#include "app/completions/model.h"
#include "view/context.h"

namespace qv {
namespace {

ValueCompletion words(std::vector<std::string> list) { return {ValueCompletion::Words, std::move(list)}; }

// Read from the initial toggles themselves, so a new item is offered without a second list to keep
// in step.
std::vector<std::string> toggle_items() {
  std::vector<std::string> names;
  for (const auto& [name, on] : initial_toggles().items) names.push_back(name);
  return names;
}

// The parser knows which arguments exist but not what their values may be:
// that is said here, argument by argument. Positionals not named here are
// files, options not named here take free text.
ValueCompletion value_of(const std::string& command, const std::string& argument,
                         const std::vector<std::string>& commands) {
  if (command == "toggle" && argument == "name") return words(toggle_items());
  if (command == "toggle" && argument == "on") return words({"on", "off"});
  if (command == "completions" && argument == "shell") return words({SHELL_NAMES.begin(), SHELL_NAMES.end()});
  if (command == "section" && argument == "axis") return words({SECTION_AXES.begin(), SECTION_AXES.end()});
  if (command == "snapshot" && argument == "--view") return words({CAMERA_VIEWS.begin(), CAMERA_VIEWS.end()});
  // Matched by argument alone, so it holds for whichever command has the option.
  if (argument == "--file") return {ValueCompletion::Files, {}};
  if (command == "help" && argument == "subcommand") return words(commands);
  return {};
}

// The parser appends its checks to the value name ("VIEW:{iso,top,...}").
std::string value_name(const CLI::Option& opt) {
  const std::string name = opt.get_type_name();
  // Without a colon, find gives npos and substr keeps the whole name.
  return name.substr(0, name.find(':'));
}

// Part names are the running preview's to know: nothing is offered for them.
bool is_positional_file(const std::string& command) {
  return command != "help" && command != "hide" && command != "show" && command != "isolate";
}

// Gives one entry per spelling, so an option with a short and a long name appears twice.
// Positionals are left to positionals_of.
std::vector<OptionSpec> options_of(const CLI::App& app, const std::vector<std::string>& commands) {
  std::vector<OptionSpec> options;
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_positional()) continue;
    // A flag expects no items, so its maximum is 0; the scripts rely on this to tell whether the
    // next word is a value.
    const bool takes_value = opt->get_items_expected_max() > 0;
    for (const std::string& s : opt->get_snames()) {
      // A short name gets no value list and no exclusions, so its value counts as free text.
      options.push_back({"-" + s, opt->get_description(), takes_value, value_name(*opt), {}});
    }
    std::vector<std::string> excludes;
    for (const CLI::Option* other : opt->get_excludes()) excludes.push_back(other->get_name());
    for (const std::string& l : opt->get_lnames()) {
      options.push_back({"--" + l, opt->get_description(), takes_value, value_name(*opt),
                         value_of(app.get_name(), "--" + l, commands), excludes});
    }
  }
  return options;
}

std::vector<PositionalSpec> positionals_of(const CLI::App& app, const std::vector<std::string>& commands) {
  std::vector<PositionalSpec> positionals;
  for (const CLI::Option* opt : app.get_options()) {
    if (!opt->get_positional()) continue;
    ValueCompletion value = value_of(app.get_name(), opt->get_name(), commands);
    // Only an argument that value_of left as Text falls back to files; a word list found there is
    // kept.
    if (value.kind == ValueCompletion::Text && is_positional_file(app.get_name())) {
      value.kind = ValueCompletion::Files;
    }
    positionals.push_back({value_name(*opt), value});
  }
  return positionals;
}

}  // namespace

CompletionModel completion_model(const CLI::App& app) {
  CompletionModel model{app.get_name(), {}, {}};
  std::vector<std::string> names;
  // The empty filter lists the declared subcommands; called without an argument, get_subcommands
  // would give those found by a parse. The names must be complete before options_of and
  // positionals_of run, as the words for `help` come from them.
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  model.options = options_of(app, names);
  for (const CLI::App* sub : app.get_subcommands({})) {
    model.commands.push_back(
        {sub->get_name(), sub->get_description(), options_of(*sub, names), positionals_of(*sub, names)});
  }
  return model;
}

std::vector<std::string> valued_option_names(const CommandSpec& command) {
  std::vector<std::string> names;
  for (const OptionSpec& o : command.options) {
    if (o.takes_value) names.push_back(o.name);
  }
  return names;
}

std::vector<std::string> option_names(const std::vector<OptionSpec>& options) {
  std::vector<std::string> names;
  for (const OptionSpec& o : options) names.push_back(o.name);
  return names;
}

std::vector<std::string> command_names(const CompletionModel& model) {
  std::vector<std::string> names;
  for (const CommandSpec& c : model.commands) names.push_back(c.name);
  return names;
}

std::string join(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  // The separator goes in once out has text: {"a", "b"} with "|" gives "a|b", and an empty list
  // gives an empty string.
  for (const std::string& w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  // A quote can't be escaped inside single quotes, so the string is closed, an escaped quote added
  // and the string reopened: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void write_completions(const CLI::App& app, Shell shell, std::ostream& out) {
  const CompletionModel model = completion_model(app);
  switch (shell) {
    case Shell::Bash: return write_bash_completions(model, out);
    case Shell::Zsh: return write_zsh_completions(model, out);
    case Shell::Fish: return write_fish_completions(model, out);
  }
}

}  // namespace qv
