// `health` and `config`: the two read-only subcommands that show the version
// and the proxy URL template.
#pragma once

namespace qv {

void health();
void config();

}  // namespace qv
