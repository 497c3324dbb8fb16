// Whether what answers on a port of this machine is a preview of this
// user's: anyone can listen on 8780-8800 and answer /api/health naming any
// pid, so the pid named must hold that port's listening socket (its inode
// in /proc/net/tcp and tcp6 among the pid's descriptors) and run as this
// user. Every scan and `stop` decide through here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qv {

struct ListeningSocket {
  unsigned long inode = 0;
  uid_t uid = 0;
};

// The sockets listening on `port` (any local address) in one /proc/net/tcp
// or /proc/net/tcp6 text.
std::vector<ListeningSocket> listening_sockets(std::string_view proc_net_tcp, std::uint16_t port);

// Those of this machine, IPv4 and IPv6 together.
std::vector<ListeningSocket> listening_sockets(std::uint16_t port);

// Done when `pid` runs as this user and holds a socket listening on `port`,
// and no other user's socket listens there; the error says what failed
// ("pid 4242 does not hold the port").
Status verify_preview_pid(std::uint16_t port, long pid);

// Done unless a socket of another user listens on `port`: for a port the
// user named, where nothing may answer yet (the request then fails as it
// would have).
Status verify_port_owner(std::uint16_t port);

}  // namespace qv
