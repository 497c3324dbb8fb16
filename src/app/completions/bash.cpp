// The bash script. Readline splits `--port=8783` into three words (the
// option, "=" and the value), so the script reads "=" as joining an option
// to its value wherever it meets one.
#include "app/completions/model.h"

namespace qv {
namespace {

// compgen splits the list at blanks, so a word must not contain one. The "--" keeps a $cur such as
// "--po" from being read as an option of compgen itself.
std::string compgen_words(const std::vector<std::string>& words) {
  return "COMPREPLY=($(compgen -W " + quoted(join(words)) + " -- \"$cur\"))";
}

// One `case` pattern per word: 'view --port'|'toggle --port'
std::string patterns(const std::vector<std::string>& words) {
  // The quotes hold the blank inside a pattern such as 'view --port'. An empty list would give an
  // empty pattern, which bash rejects, so callers test for that first.
  std::vector<std::string> quoted_words;
  for (const std::string& w : words) quoted_words.push_back(quoted(w));
  return join(quoted_words, "|");
}

std::string offer(const ValueCompletion& value) {
  switch (value.kind) {
    case ValueCompletion::Words: return compgen_words(value.words);
    case ValueCompletion::Files:
      // mapfile takes one name per line, so a file name with blanks stays one candidate, and
      // "filenames" has readline escape it and mark directories.
      return "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")";
    case ValueCompletion::Text: break;
  }
  // A no-op command keeps an arm of the form "pattern) ...; return" well formed; both callers skip
  // Text values before they get here.
  return ":";
}

// Writes the loop that finds $command and counts the positionals before the cursor. Options and
// their values must not be counted, or the wrong positional would be offered.
void write_word_loop(const CompletionModel& model, std::ostream& out) {
  std::vector<std::string> valued;
  for (const CommandSpec& c : model.commands) {
    for (const std::string& name : valued_option_names(c)) valued.push_back(c.name + " " + name);
  }
  // With `view --port = 8783 x`, i is 2 at --port and the next word is "=", so i goes to 4 and the
  // loop's own step takes it to 5, the word x.
  out << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    word=${COMP_WORDS[i]}\n"
      << "    if [[ -z $command ]]; then\n"
      << "      case $word in " << join(command_names(model), "|") << ") command=$word ;; esac\n"
      << "    elif [[ ${COMP_WORDS[i+1]-} == = ]]; then\n"
      << "      [[ $word == -* ]] || ((positional++))\n"
      << "      ((i += 2))\n"
      << "    elif [[ $word == -* ]]; then\n";
  // A value given after a blank is skipped by one extra step. Without valued options a ":" fills
  // the branch, since bash allows no empty one.
  if (!valued.empty()) out << "      case \"$command $word\" in " << patterns(valued) << ") ((i++)) ;; esac\n";
  else out << "      :\n";
  out << "    else\n"
      << "      ((positional++))\n"
      << "    fi\n"
      << "  done\n";
}

void write_option_values(const CompletionModel& model, std::ostream& out) {
  out << "  case \"$command $option\" in\n";
  std::vector<std::string> free_text;
  for (const CommandSpec& c : model.commands) {
    for (const OptionSpec& o : c.options) {
      if (!o.takes_value) continue;
      if (o.value.kind == ValueCompletion::Text) {
        free_text.push_back(c.name + " " + o.name);
      } else {
        out << "    " << quoted(c.name + " " + o.name) << ") " << offer(o.value) << "; return ;;\n";
      }
    }
  }
  // Free text options return with nothing offered; otherwise the script would go on and offer
  // positionals in place of the value.
  if (!free_text.empty()) out << "    " << patterns(free_text) << ") return ;;\n";
  // An option without an arm takes no value, so the word after it may be a positional. Joined by
  // "=", it can't be one, and the script stops.
  out << "  esac\n"
      << "  ((joined)) && return\n";
}

void write_positionals(const CompletionModel& model, std::ostream& out) {
  out << "  if [[ $cur == -* ]]; then\n"
      << "    case $command in\n";
  for (const CommandSpec& c : model.commands) {
    out << "      " << c.name << ") " << compgen_words(option_names(c.options)) << " ;;\n";
  }
  out << "    esac\n"
      << "    return\n"
      << "  fi\n"
      << "  case \"$command $positional\" in\n";
  for (const CommandSpec& c : model.commands) {
    // The index counts from 0 like $positional in the word loop: with one positional already
    // typed, the arm ending in 1 matches.
    for (std::size_t p = 0; p < c.positionals.size(); ++p) {
      if (c.positionals[p].value.kind == ValueCompletion::Text) continue;
      out << "    " << quoted(c.name + " " + std::to_string(p)) << ") " << offer(c.positionals[p].value)
          << " ;;\n";
    }
  }
  out << "  esac\n";
}

}  // namespace

void write_bash_completions(const CompletionModel& model, std::ostream& out) {
  std::vector<std::string> top = command_names(model);
  for (const std::string& name : option_names(model.options)) top.push_back(name);
  out << "# bash completion for " << model.program << "\n"
      << "_qorin_vistel() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev= option= joined=0 command= positional=0 i word\n"
      << "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      << "  if [[ $cur == = && $prev == -* ]]; then\n"
      << "    option=$prev cur= joined=1\n"
      << "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD-2]} == -* ]]; then\n"
      << "    option=${COMP_WORDS[COMP_CWORD-2]} joined=1\n"
      << "  elif [[ $prev == -* ]]; then\n"
      << "    option=$prev\n"
      << "  fi\n";
  // The order matters: the loop sets $command and $positional, which the later blocks test, and
  // option values must be settled before positionals are offered.
  write_word_loop(model, out);
  out << "  if [[ -z $command ]]; then\n"
      << "    " << compgen_words(top) << "\n"
      << "    return\n"
      << "  fi\n";
  write_option_values(model, out);
  write_positionals(model, out);
  out << "}\n"
      << "complete -F _qorin_vistel " << model.program << "\n";
}

}  // namespace qv
