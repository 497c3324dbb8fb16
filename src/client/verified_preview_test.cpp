/*
 * Checks the table parser on fixed text, then the owner checks on a real loopback socket held by
 * the test process. The second test goes through the states in order: held by this process,
 * claimed for a forked child, claimed for a pid that has ended, and closed.
 */
#include "client/verified_preview.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

TEST(ListeningSockets, are_read_from_proc_net_tcp_by_port_and_listen_state) {
  // 0x2248 is 8776, 0x224C 8780; state 0A listens, 01 is an established connection.
  const std::string tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:224C 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0 100 0 0 10 0\n"
      "   1: 0100007F:224C 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 4343 1 0 20 4 30 10 -1\n"
      "   2: 0100007F:2248 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4444 1 0 100 0 0 10 0\n";
  const std::string tcp6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000000000000:224C 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000   999        0 4545 1 0 100 0 0 10 0\n";
  // Rows 0 and 1 share port 8780 but only row 0 is in state 0A, and row 2 listens on 8776, so one
  // socket is left.
  const std::vector<ListeningSocket> v4 = listening_sockets(tcp, 8780);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].inode, 4242u);
  EXPECT_EQ(v4[0].uid, 1000u);
  // The longer IPv6 address changes nothing, as the port is read after the last colon.
  const std::vector<ListeningSocket> v6 = listening_sockets(tcp6, 8780);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(v6[0].uid, 999u);
  EXPECT_TRUE(listening_sockets(tcp, 8781).empty());
  // The first line is dropped as the column names, the second for having too few fields.
  EXPECT_TRUE(listening_sockets("garbage\nmore garbage\n", 8780).empty());
}

struct OwnListener {
  int fd = -1;
  std::uint16_t port = 0;
  OwnListener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0, so the kernel picks a free port; getsockname then reads back which one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~OwnListener() { ::close(fd); }
};

TEST(PreviewOwner, is_the_process_that_holds_the_listening_socket_and_no_other) {
  OwnListener listener;
  EXPECT_TRUE(verify_preview_pid(listener.port, ::getpid()));
  EXPECT_TRUE(verify_port_owner(listener.port));

  // Another process of the same user, which holds no such socket.
  const pid_t other = ::fork();
  if (other == 0) {
    ::close(listener.fd);
    ::pause();
    ::_exit(0);
  }
  const Status claimed = verify_preview_pid(listener.port, other);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  // The child is killed and reaped before this line, because a failing ASSERT leaves the test at
  // once and would otherwise leave it paused.
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error(), "pid " + std::to_string(other) + " does not hold the port");

  EXPECT_FALSE(verify_preview_pid(listener.port, 0));
  EXPECT_FALSE(verify_preview_pid(listener.port, other));  // ended
  const std::uint16_t closed = listener.port;
  ::close(listener.fd);
  // Keeps the destructor from closing that number again, which could by then belong to another
  // descriptor; close(-1) merely fails.
  listener.fd = -1;
  // The pid is right, but no socket listens any more, so verify_preview_pid fails where
  // verify_port_owner passes.
  const Status gone = verify_preview_pid(closed, ::getpid());
  EXPECT_FALSE(gone);
  EXPECT_TRUE(verify_port_owner(closed)) << "nothing listens: the request will say so";
}

}  // namespace
}  // namespace qv
