// The command line as a user meets it: one row per invocation.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support.h"

namespace qv::test {
namespace {

// Unscoped, so that the rows of the table can say plain OUT and ERR.
enum Stream { OUT, ERR };

// One invocation and what it must end with. Both texts are looked for as substrings, so a row
// quotes just the part that matters and survives changes elsewhere in the output.
struct CliCase {
  std::vector<std::string> args;
  int status;
  Stream stream;           // where `shows` must appear
  std::string shows;
  std::string not_shows;   // must appear in neither stream
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a row's parameter;
// without it a failure would show the struct as raw bytes. The row without arguments prints
// nothing.
void PrintTo(const CliCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << ' ';
}

class CommandLine : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, ends_with_the_documented_status_and_output) {
  const CliCase& c = GetParam();
  const Finished run = run_program(c.args);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  // Only the named stream is searched, so the right message on the wrong stream fails. Both
  // streams are printed on failure, which makes such a mix-up easy to see.
  EXPECT_NE((c.stream == OUT ? run.out : run.err).find(c.shows), std::string::npos)
      << "stdout: " << run.out << "\nstderr: " << run.err;
  // An empty string is found at position 0 of any text, so without this guard each row that leaves
  // `not_shows` empty would fail.
  if (!c.not_shows.empty()) {
    EXPECT_EQ((run.out + run.err).find(c.not_shows), std::string::npos) << run.out << run.err;
  }
}

// Shared by the first two rows: the same text goes to standard error with status 2 when no
// argument is given, and to standard output with status 0 when help is asked for.
const std::string ABOUT = "Generic 3D model viewer for the Qorin ecosystem — drop a GLB in";

// Status 2 stands for a command line that was refused and 4 for a view that could not open its
// source. Where "view failed" must not appear, the row proves that parsing stopped before the
// command ran. The rows with status 4 prove the reverse: `--title=a=b` and `--port 010` get past
// the parser, so only the source is at fault. Port 65536 is one above the highest a 16-bit port
// can hold, and the upper-case HTTPS source is treated as a file name, not as a URL.
INSTANTIATE_TEST_SUITE_P(
    Invocations, CommandLine,
    ::testing::Values(
        CliCase{{}, 2, ERR, ABOUT, ""},
        CliCase{{"--help"}, 0, OUT, ABOUT, ""},
        CliCase{{"-h"}, 0, OUT, "Print shell completions to stdout: `qorin-vistel completions bash`", ""},
        CliCase{{"help"}, 0, OUT, "Local sanity check — print version, proxy URL, and exit 0", ""},
        CliCase{{"-V"}, 0, OUT, "qorin-vistel 0.1.0", ""},
        CliCase{{"--version"}, 0, OUT, "qorin-vistel 0.1.0", ""},
        CliCase{{"help", "view"}, 0, OUT, "Port for the local preview HTTP server. 0 = auto-pick a free port", ""},
        CliCase{{"view", "--help"}, 0, OUT, "PORT=0", ""},
        CliCase{{"help", "toggle"}, 0, OUT, "Defaults to scanning 8780–8800 for a vistel /api/state response", ""},
        CliCase{{"toggle", "-h"}, 0, OUT, "Toolbar item to toggle: `axes`, `ground`, `bottom-light`, `measure`", ""},
        CliCase{{"help", "nosuch"}, 2, ERR, "nosuch", ""},
        CliCase{{"frobnicate"}, 2, ERR, "frobnicate", ""},
        CliCase{{"frobnicate"}, 2, ERR, "Usage: qorin-vistel [OPTIONS] SUBCOMMAND", ""},
        CliCase{{"help"}, 0, OUT, "Usage: qorin-vistel [OPTIONS] SUBCOMMAND", ""},
        CliCase{{"view", "x.glb", "--no-tab=false"}, 2, ERR, "--no-tab", "view failed"},
        CliCase{{"view", "--no-tab=true", "x.glb"}, 2, ERR, "--no-tab", "view failed"},
        CliCase{{"view", "x.glb", "--kicad=0"}, 2, ERR, "--kicad", "view failed"},
        CliCase{{"view", "x.glb", "--no-tab="}, 2, ERR, "--no-tab", "view failed"},
        CliCase{{"view", "/no/such.glb", "--title=a=b", "--port=0"}, 4, ERR, "view failed: source not found", ""},
        CliCase{{"view"}, 2, ERR, "source", ""},
        CliCase{{"view", "x.glb", "--port", "65536"}, 2, ERR, "65536", "view failed"},
        CliCase{{"view", "x.glb", "--port", "-1"}, 2, ERR, "-1", "view failed"},
        CliCase{{"view", "x.glb", "--port", "abc"}, 2, ERR, "abc", "view failed"},
        CliCase{{"view", "x.glb", "--port", "0x10"}, 2, ERR, "0x10", "view failed"},
        CliCase{{"view", "x.glb", "--bogus"}, 2, ERR, "--bogus", "view failed"},
        CliCase{{"view", "/no/such/model.glb", "--port", "010"}, 4, ERR,
                "ERROR: view failed: source not found: /no/such/model.glb (not a file, not http(s))", ""},
        CliCase{{"view", "HTTPS://example.invalid/a.glb", "--no-tab"}, 4, ERR,
                "ERROR: view failed: source not found: HTTPS://example.invalid/a.glb (not a file, not http(s))", ""},
        CliCase{{"toggle", "axes"}, 2, ERR, "on", ""},
        CliCase{{"help", "parts"}, 0, OUT, "a name used before gets \" (2)\"", ""},
        CliCase{{"hide", "-h"}, 0, OUT, "Part names as `qorin-vistel parts` lists them", ""},
        CliCase{{"show", "--all", "R1"}, 2, ERR, "excludes", ""},
        CliCase{{"section", "w"}, 2, ERR, "w not in {x,y,z,off}", ""},
        CliCase{{"section"}, 2, ERR, "axis", ""},
        CliCase{{"section", "z", "--flip=true"}, 2, ERR, "--flip is a flag and takes no value", ""},
        CliCase{{"isolate", "--help"}, 0, OUT, "With no NAME, isolation ends", ""},
        CliCase{{"toggle", "axes", "on", "--port", "65536"}, 2, ERR, "65536", ""},
        CliCase{{"snapshot", "out.png", "--sheet", "--view", "top"}, 2, ERR, "--view excludes --sheet", "snapshot failed"},
        CliCase{{"snapshot", "out.png", "board.glb", "--view", "iso", "--sheet"}, 2, ERR, "--view excludes --sheet", "snapshot failed"},
        CliCase{{"completions", "Bash"}, 2, ERR, "Bash", ""},
        CliCase{{"completions"}, 2, ERR, "shell", ""},
        CliCase{{"health", "extra"}, 2, ERR, "extra", ""},
        CliCase{{"-V", "view"}, 0, OUT, "0.1.0", ""}));

TEST(Health, prints_version_and_template_with_its_colour_sequences_unless_no_color_is_set) {
  // A proxy variable in the developer's own environment would change the template in each expected
  // line, so it is taken out for the whole test.
  ScopedEnv proxy("VSCODE_PROXY_URI", std::nullopt);
  // An empty NO_COLOR counts as not set, so the first two cases expect the same coloured line. The
  // doubled braces are part of the printed text.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "OK: qorin-vistel 0.1.0 \x1b[2m— proxy URL template: \x1b[36mhttp://127.0.0.1:{{port}}/\x1b[0m\n"},
      {"", "OK: qorin-vistel 0.1.0 \x1b[2m— proxy URL template: \x1b[36mhttp://127.0.0.1:{{port}}/\x1b[0m\n"},
      {"1", "OK: qorin-vistel 0.1.0 — proxy URL template: http://127.0.0.1:{{port}}/\n"},
  };
  for (const auto& [no_color, out] : cases) {
    ScopedEnv env("NO_COLOR", no_color);
    const Finished run = run_program({"health"});
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, so a missing reset sequence or line end fails too.
    EXPECT_EQ(run.out, out) << no_color.value_or("(unset)");
  }
}

// `env` tells two states apart: nullopt leaves the variable unset, while an empty string sets it
// to nothing.
struct ConfigCase {
  std::optional<std::string> env;
  std::string out;
};

TEST(Config, shows_the_template_and_the_raw_variable) {
  const ConfigCase cases[] = {
      {std::nullopt,
       "version       : 0.1.0\nproxy template: http://127.0.0.1:{{port}}/\n"
       "VSCODE_PROXY_URI: (unset — falls back to 127.0.0.1)\n"},
      {"", "version       : 0.1.0\nproxy template: \nVSCODE_PROXY_URI: \n"},
      {"https://p/{{port}}/", "version       : 0.1.0\nproxy template: https://p/{{port}}/\nVSCODE_PROXY_URI: https://p/{{port}}/\n"},
      {"https://p/\xff{{port}}/",
       "version       : 0.1.0\nproxy template: http://127.0.0.1:{{port}}/\n"
       "VSCODE_PROXY_URI: (unset — falls back to 127.0.0.1)\n"},
  };
  for (const ConfigCase& c : cases) {
    ScopedEnv proxy("VSCODE_PROXY_URI", c.env);
    const Finished run = run_program({"config"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

TEST(Printers, write_plain_prefixes_when_standard_output_is_not_a_terminal) {
  const Finished run = run_program({"view", "/no/such.glb"});
  // Searching backwards from position 0 can match only at the very start, so a colour sequence
  // before the prefix would fail here.
  EXPECT_EQ(run.err.rfind("ERROR: view failed: ", 0), 0u) << run.err;
}

// The message goes to standard error, yet standard output decides its colour. Sending standard
// error to a file while standard output is a terminal separates the two.
TEST(Printers, colour_the_prefix_when_standard_output_is_a_terminal_whatever_standard_error_is_unless_no_color_is_set) {
  TempDir dir;
  const fs::path err = dir.path / "err";
  // script(1) gives the program a terminal on standard output only.
  const std::string command = std::string(QV_BINARY) + " view /no/such.glb 2>" + err.string();
  // The quiet option drops script's own messages, -e passes on the program's exit status and -c
  // names the command; the typescript goes to /dev/null. The check below asks only whether script
  // could be run, since the program itself is meant to fail.
  Result<ProcessOutcome> run = run_process("script", {"-qec", command, "/dev/null"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(read_text(err), "\x1b[1m\x1b[31mERROR:\x1b[0m view failed: source not found: /no/such.glb (not a file, not http(s))\n");
  ScopedEnv no_color("NO_COLOR", "1");
  // The same command opens the file with `2>` again, which empties it first, so the second reading
  // holds the plain message alone.
  Result<ProcessOutcome> plain = run_process("script", {"-qec", command, "/dev/null"});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(read_text(err), "ERROR: view failed: source not found: /no/such.glb (not a file, not http(s))\n");
}

}  // namespace
}  // namespace qv::test
