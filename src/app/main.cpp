// qorin-vistel: build the command tree, run one subcommand, map the outcome
// to the exit status.
#include <string_view>
#include <variant>

#include "app/cli.h"
#include "headless/kept_renderer.h"
#include "headless/kept_start.h"
#include "app/info_command.h"
#include "app/install.h"
#include "mcp/server.h"
#include "platform/cleanup.h"
#include "app/parts_command.h"
#include "app/part_view_command.h"
#include "app/list.h"
#include "app/stop.h"
#include "app/proxy_commands.h"
#include "view/proxy.h"
#include "app/snapshot_command.h"
#include "app/toggle_command.h"
#include "app/preview_command.h"

namespace {

struct Dispatch {
  void operator()(const qv::ViewArgs& args) const { qv::view(args); }
  void operator()(const qv::ToggleArgs& args) const { qv::run_toggle(args); }
  void operator()(const qv::SnapshotArgs& args) const { qv::run_snapshot(args); }
  void operator()(const qv::InfoArgs& args) const { qv::run_info(args); }
  void operator()(const qv::PartsArgs& args) const { qv::run_parts(args); }
  void operator()(const qv::PartViewArgs& args) const { qv::run_part_view(args); }
  void operator()(const qv::McpArgs&) const {
    qv::run_mcp();
    // Other threads may still be at work for a client that has gone.
    qv::clean_up_and_exit(0);
  }
  void operator()(const qv::ListArgs& args) const { qv::run_list(args); }
  void operator()(const qv::StopArgs& args) const { qv::run_stop(args); }
  void operator()(const qv::HealthArgs&) const { qv::health(); }
  void operator()(const qv::ConfigArgs&) const { qv::config(); }
  void operator()(const qv::InstallArgs&) const { qv::run_install(); }
  void operator()(const qv::CompletionsArgs& args) const { qv::run_completions(args.shell); }
};

}  // namespace

int main(int argc, char** argv) {
  // The kept renderer is the program itself, started by `snapshot OUT FILE`.
  if (argc == 2 && std::string_view(argv[1]) == qv::KEPT_RENDERER_COMMAND) qv::run_kept_renderer();
  std::variant<qv::Cli, int> parsed = qv::parse_command_line(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  std::visit(Dispatch{}, std::get<qv::Cli>(parsed).command);
  return 0;
}
