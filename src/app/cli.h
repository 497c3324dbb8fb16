// The command tree: what the program accepts and which subcommand runs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "parts/view_request.h"
#include "protocol.h"

namespace CLI {
class App;
}

namespace qv {

struct ViewArgs {
  std::string source;
  std::optional<std::string> title;
  std::uint16_t port = 0;
  bool no_tab = false;
  bool kicad = false;
  // Print the ready line, then go on serving in the background and return.
  bool detach = false;
  // The ready line as one JSON object: file, pid, port, url.
  bool json = false;
};

struct ToggleArgs {
  std::string name;
  std::string on;
  std::uint16_t port = 0;
  // The preview showing this file, rather than the one on the lowest port.
  std::optional<std::string> file;
};

// `snapshot`: a PNG of what a running preview shows, or, given a source,
// of that file drawn by a headless browser.
struct SnapshotArgs {
  std::string out;
  std::optional<std::string> source;
  std::uint16_t port = 0;
  std::string view = "iso";  // one view, or several joined by commas
  bool sheet = false;        // iso, top, front and right in one picture
  std::optional<int> width;
  std::optional<int> height;
  std::optional<std::string> file;  // as for toggle
  bool json = false;
  // What a SOURCE's picture shows (headless/picture_state.h): names as
  // given, each option's commas splitting it; the section as AXIS:AT[:flip].
  std::vector<std::string> isolate;
  std::vector<std::string> hide;
  std::optional<std::string> section;
  std::optional<std::string> ground;  // on or off
  bool kicad = false;
};

// `info`: the facts of a model or drawing without opening it.
struct InfoArgs {
  std::string source;
  bool json = false;
  bool millimetres = false;  // --unit mm: the file's numbers read as millimetres
};

// `parts`: the parts of the model a running preview shows.
struct PartsArgs {
  std::uint16_t port = 0;
  std::optional<std::string> file;  // as for toggle
  bool json = false;
  bool millimetres = false;  // --unit mm: the file's numbers read as millimetres
};

// `mcp`: the Model Context Protocol server on standard input and output.
struct McpArgs {};

// `list`: the previews running on 8780 to 8800.
struct ListArgs {
  bool json = false;
};

// `stop`: the preview on a port, those of a file, or all of them.
struct StopArgs {
  std::uint16_t port = 0;
  std::optional<std::string> file;
  bool all = false;
};

struct HealthArgs {};
struct ConfigArgs {};
struct InstallArgs {};

enum class Shell { Bash, Zsh, Fish };
inline constexpr std::array<const char*, 3> SHELL_NAMES = {"bash", "zsh", "fish"};

struct CompletionsArgs {
  Shell shell = Shell::Bash;
};

struct Cli {
  std::variant<ViewArgs, ToggleArgs, SnapshotArgs, InfoArgs, PartsArgs, PartViewArgs, McpArgs, ListArgs, StopArgs,
               HealthArgs, ConfigArgs, InstallArgs, CompletionsArgs>
      command;
};

// A decimal integer with an optional sign, 0 to 65535; "010" is ten and
// "0x10" is refused.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The command tree with the records its options fill in.
struct CommandTree {
  std::unique_ptr<CLI::App> app;
  ViewArgs view;
  ToggleArgs toggle;
  SnapshotArgs snapshot;
  InfoArgs info;
  PartsArgs parts;
  PartViewArgs hide, show, isolate, section;
  ListArgs list;
  StopArgs stop;
  CompletionsArgs completions;
  std::string help_topic;
  CommandTree();
  ~CommandTree();
};

std::unique_ptr<CommandTree> build_command_tree();

// Parses the process arguments. Help, version and usage errors are printed
// here; the returned int is then the exit status.
std::variant<Cli, int> parse_command_line(int argc, const char* const* argv);

}  // namespace qv
