#include "platform/cleanup.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace qv {
namespace {

std::mutex cleanup_lock;
std::map<CleanupId, std::function<void()>> actions;
CleanupId next_id = 1;
// Set once a signal's cleanup has begun; the process is about to end.
bool dying = false;

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

std::function<void()> take(CleanupId id) {
  std::unique_lock guard(cleanup_lock);
  // The signal's thread is running this action and will end the process:
  // going on here could end it first, with the cleanup half done.
  if (dying) {
    guard.unlock();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  const auto found = actions.find(id);
  if (found == actions.end()) return {};
  std::function<void()> action = std::move(found->second);
  actions.erase(found);
  return action;
}

// Runs every action, newest first; the process is to end right after. A
// second caller (a signal while standard input's end is being cleaned up)
// waits for ever: the first ends the process once all is done.
void run_all_for_the_end() {
  std::map<CleanupId, std::function<void()>> all;
  {
    std::unique_lock guard(cleanup_lock);
    if (dying) {
      guard.unlock();
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    dying = true;
    all.swap(actions);
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it) it->second();
}

// Dies of `signal` as if it had never been caught, so a shell sees the
// usual status (130 for Ctrl-C).
[[noreturn]] void clean_up_and_die(int signal) {
  run_all_for_the_end();
  ::signal(signal, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

void run_cleanups_on_signals() {
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    clean_up_and_die(signal);
  }).detach();
}

void clean_up_and_exit(int status) {
  run_all_for_the_end();
  std::fflush(stderr);
  // Other threads may still be at work: no static destructors under them.
  std::_Exit(status);
}

CleanupId add_cleanup(std::function<void()> action) {
  std::lock_guard guard(cleanup_lock);
  const CleanupId id = next_id++;
  actions.emplace(id, std::move(action));
  return id;
}

void run_cleanup(CleanupId id) {
  if (std::function<void()> action = take(id)) action();
}

}  // namespace qv
