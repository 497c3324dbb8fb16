// `qorin-vistel completions SHELL`: the bash script driven by a real bash.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support.h"

namespace qv::test {
namespace {

// Completes `line` (the cursor at its end) with the generated bash script.
std::string bash_complete(const fs::path& script, const std::string& line) {
  const std::string driver = "source '" + script.string() + "'\n"
                             "COMP_LINE=$1; read -ra COMP_WORDS <<< \"$1\"\n"
                             "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                             "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                             "_qorin_vistel; echo \"${COMPREPLY[*]}\"\n";
  Result<ProcessOutcome> run = run_process("bash", {"-c", driver, "bash", line});
  return run ? run.value().out + run.value().err : run.error();
}

TEST(BashCompletion, offers_subcommands_options_and_the_words_each_positional_takes) {
  TempDir dir;
  const Finished script = run_program({"completions", "bash"});
  ASSERT_EQ(script.status, 0);
  write_text(dir.path / "qorin-vistel.bash", script.out);
  const std::pair<std::string, std::string> cases[] = {
      {"qorin-vistel to", "toggle\n"},
      {"qorin-vistel ", "view toggle snapshot info health config install completions help -h --help -V --version\n"},
      {"qorin-vistel toggle ", "axes bottom-light ground measure\n"},
      {"qorin-vistel toggle axes o", "on off\n"},
      {"qorin-vistel toggle --port 8783 b", "bottom-light\n"},
      {"qorin-vistel toggle --port ", "\n"},
      {"qorin-vistel view --n", "--no-tab\n"},
      {"qorin-vistel completions z", "zsh\n"},
      {"qorin-vistel help vi", "view\n"},
  };
  for (const auto& [line, offered] : cases) {
    EXPECT_EQ(bash_complete(dir.path / "qorin-vistel.bash", line), offered) << line;
  }
}

TEST(Completions, are_written_for_zsh_and_fish_too) {
  const Finished zsh = run_program({"completions", "zsh"});
  EXPECT_EQ(zsh.status, 0);
  EXPECT_EQ(zsh.out.rfind("#compdef qorin-vistel\n", 0), 0u);
  EXPECT_NE(zsh.out.find("'toggle:Drive a running viewer'\\''s toolbar state via HTTP."), std::string::npos);
  const Finished fish = run_program({"completions", "fish"});
  EXPECT_EQ(fish.status, 0);
  EXPECT_NE(fish.out.find("complete -c qorin-vistel -n '__fish_seen_subcommand_from view' -l port -r"),
            std::string::npos);
}

}  // namespace
}  // namespace qv::test
