/*
 * Forks real processes and checks what the /proc readers say of them as they sleep, stop, die and
 * are reaped. A test builds a SleepingGroup, waits on its pipe until both pids are known, then
 * signals the group or one member and polls, since a signal takes effect some time after kill()
 * returns.
 */
#include "platform/process_state.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qv {
namespace {

using ::testing::UnorderedElementsAre;

// A process group of its own: a leader and one child of its, both asleep
// until killed. The pipe says when both are there.
struct SleepingGroup {
  pid_t leader = -1;
  pid_t child = -1;

  SleepingGroup() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    // The parent closes its own write end after this fork, so a leader that dies early makes the
    // read below end instead of hanging.
    leader = ::fork();
    if (leader == 0) {
      ::setpgid(0, 0);
      const pid_t inner = ::fork();
      if (inner == 0) {
        ::pause();
        ::_exit(0);
      }
      // Written after setpgid and the inner fork, so once the parent has read the pid, both
      // processes are in the group.
      const ssize_t ignored = ::write(ready[1], &inner, sizeof inner);
      (void)ignored;
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    if (::read(ready[0], &child, sizeof child) != sizeof child) child = -1;
    ::close(ready[0]);
  }
  // The negative pid signals the whole group. Only the leader is waited for, because the inner
  // process is not this process's child.
  ~SleepingGroup() {
    ::kill(-leader, SIGKILL);
    ::waitpid(leader, nullptr, 0);
  }
};

// The state is the kernel's to change; it is looked at until it has.
template <class Check>
bool eventually_true(Check check) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!check() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Asked again, so a change during the last sleep still counts.
  return check();
}

TEST(ProcessState, a_group_lists_its_processes_and_ends_when_each_is_gone_or_a_zombie) {
  SleepingGroup group;
  ASSERT_GT(group.child, 0);
  EXPECT_THAT(group_members(group.leader), UnorderedElementsAre(group.leader, group.child));
  EXPECT_FALSE(has_ended(group.leader));
  EXPECT_FALSE(has_ended(group.child));
  EXPECT_FALSE(group_ended(group.leader));

  // Killed and not yet waited for: zombies, still in the group, and ended.
  ::kill(-group.leader, SIGKILL);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!group_ended(group.leader) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(has_ended(group.leader));
  EXPECT_TRUE(has_ended(group.child));
  // Contains, not an exact list: whoever adopts the orphaned child may already have reaped it.
  EXPECT_THAT(group_members(group.leader), ::testing::Contains(group.leader)) << "the leader is ours to wait for";

  ::waitpid(group.leader, nullptr, 0);
  // Now the /proc entry is gone, so the failed read decides, not the zombie state.
  EXPECT_TRUE(has_ended(group.leader));
}

TEST(ProcessState, a_stopped_process_is_told_from_a_sleeping_one_until_it_is_continued) {
  SleepingGroup group;
  ASSERT_GT(group.child, 0);
  EXPECT_FALSE(is_stopped(group.child));
  ::kill(group.child, SIGSTOP);
  EXPECT_TRUE(eventually_true([&] { return is_stopped(group.child); }));
  EXPECT_FALSE(is_stopped(group.leader));
  ::kill(group.child, SIGCONT);
  EXPECT_TRUE(eventually_true([&] { return !is_stopped(group.child); }));
  EXPECT_FALSE(is_stopped(0x7ffffff0)) << "a process that is not there";
}

TEST(ProcessState, a_group_nobody_is_in_has_no_members) {
  EXPECT_THAT(group_members(0x7ffffff0), ::testing::IsEmpty());
  // With no members, all_of is true.
  EXPECT_TRUE(group_ended(0x7ffffff0));
}

}  // namespace
}  // namespace qv
