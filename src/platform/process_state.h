// What /proc tells of other processes: whether one has ended, and which
// processes are in a process group.
#pragma once

#include <sys/types.h>

#include <vector>

namespace qv {

// True once the process is gone, or is a zombie nobody has waited for yet
// and none of its threads is still exiting: a thread that is still exiting
// may hold the process's files (a listening port, say) after the main
// thread has become a zombie.
bool has_ended(pid_t pid);

// True while the process is stopped (SIGSTOP, SIGTSTP: state T): it runs
// again only when someone continues it. A process held by a tracer (t) is
// not: Chromium holds a child that crashes at its start so for a moment
// while it reports the crash, and then carries on without it.
bool is_stopped(pid_t pid);

// The processes of process group `group`, zombies among them.
std::vector<pid_t> group_members(pid_t group);

// True once every process of the group has ended (see has_ended): its
// zombies stay in the group until whoever adopted them waits for them.
bool group_ended(pid_t group);

}  // namespace qv
