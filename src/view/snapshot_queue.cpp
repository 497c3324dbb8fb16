/*
 * Turns query text into picture requests and back, and keeps those requests in a map guarded by
 * one mutex. A job goes from Pending to Taken when a poll picks it up, then to Done or Failed when
 * the answer brings the token of the latest hand-out. Expiry has no timer: add, offer, answer and
 * look first sweep out old jobs, using the time the caller passes in. Answers, removals by the
 * sweep and withdrawals wake collect, which sleeps on the condition variable.
 */
#include "view/snapshot_queue.h"

#include <algorithm>
#include <charconv>

#include "platform/random_hex.h"
#include "view/query.h"

namespace qv {
namespace {

using Clock = SnapshotQueue::Clock;

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";
// Each may hold a picture until it is fetched or forgotten.
constexpr std::size_t MAX_WAITING_SNAPSHOTS = 16;

// The whole text must be a number: "12px" stops before the end and "" fails to convert, so both
// give nullopt.
std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// 128 random bits: nobody but the page it went to can know it.
std::string new_token() { return random_hex(4); }

}  // namespace

// Keys not named here are skipped, so other parameters can share the query. A later bad pair
// overwrites the error of an earlier one.
std::variant<SnapshotAsk, std::string> parse_snapshot_query(std::string_view query) {
  SnapshotAsk ask;
  std::string error;
  bool view_given = false;
  for_each_pair(query, [&](std::string_view key, std::string_view value) {
    if (key == "view") {
      const bool known = std::find(CAMERA_VIEWS.begin(), CAMERA_VIEWS.end(), value) != CAMERA_VIEWS.end();
      if (!known) error = "unknown view: " + std::string(value);
      else ask.view = value;
      // Set for an unknown view too, though that error is returned before the clash with a sheet
      // is checked.
      view_given = true;
    } else if (key == "sheet") {
      if (value != "0" && value != "1") error = "sheet must be 0 or 1";
      else ask.sheet = value == "1";
    } else if (key == "width" || key == "height") {
      const std::optional<int> side = parse_int(value);
      if (!side || *side < 1 || *side > MAX_PICTURE_SIDE) {
        error = std::string(key) + " must be 1 to " + std::to_string(MAX_PICTURE_SIDE);
      } else {
        (key == "width" ? ask.width : ask.height) = *side;
      }
    }
  });
  if (!error.empty()) return error;
  // Refused rather than one quietly winning: the asker would not get what it named.
  if (ask.sheet && view_given) return std::string("a sheet has its own four views; ask for a view or a sheet");
  return ask;
}

// Leaves out what the parser would refuse: a view beside sheet=1, and a side of 0. A top view 320
// wide with no height becomes "view=top&width=320".
std::string snapshot_query_text(const SnapshotAsk& ask) {
  std::string query = ask.sheet ? "sheet=1" : "view=" + ask.view;
  if (ask.width > 0) query += "&width=" + std::to_string(ask.width);
  if (ask.height > 0) query += "&height=" + std::to_string(ask.height);
  return query;
}

// A picture its command no longer waits for would otherwise count against
// the cap until the preview ends.
void SnapshotQueue::forget_old(Clock::time_point now) {
  // The caller must hold lock_. A removal wakes the waiters, so a collect on a dropped id returns
  // Unknown without sitting out its wait.
  const std::size_t before = jobs_.size();
  std::erase_if(jobs_, [now](const auto& entry) {
    const Job& job = entry.second;
    const Clock::time_point touched = std::max(job.asked_at, job.changed_at);
    return (!job.held && now - touched > UNTOUCHED_AFTER) || now - job.queued_at > FORGET_AFTER;
  });
  if (jobs_.size() != before) answered_.notify_all();
}

std::variant<std::uint64_t, std::string> SnapshotQueue::add(const SnapshotAsk& ask, Clock::time_point now,
                                                           bool held) {
  std::lock_guard guard(lock_);
  forget_old(now);
  // Finished pictures not yet collected count as well, since they still sit in the map; the sweep
  // above frees expired places first.
  const auto by_id = std::count_if(jobs_.begin(), jobs_.end(), [](const auto& entry) { return !entry.second.held; });
  if (!held && static_cast<std::size_t>(by_id) >= MAX_WAITING_SNAPSHOTS) {
    return std::string("too many pictures waiting; try again shortly");
  }
  const std::uint64_t id = next_id_++;
  Job& job = jobs_[id];
  job.held = held;
  job.ask = ask;
  // All three times must be set: left at the clock's epoch, the job could look long expired to the
  // next sweep.
  job.changed_at = job.queued_at = job.asked_at = now;
  return id;
}

std::optional<SnapshotOffer> SnapshotQueue::offer(const std::vector<std::uint64_t>& drawing, Clock::time_point now) {
  std::lock_guard guard(lock_);
  forget_old(now);
  // Must come before the search below, or a picture this very page is drawing could be handed out
  // again.
  for (const std::uint64_t id : drawing) {
    auto found = jobs_.find(id);
    if (found != jobs_.end() && found->second.state == State::Taken) found->second.changed_at = now;
  }
  // Ids only grow and the map is sorted by them, so the first match is the oldest; a dropped
  // picture goes ahead of newer pending ones.
  for (auto& [id, job] : jobs_) {
    const bool dropped = job.state == State::Taken && now - job.changed_at > RETAKE_AFTER;
    if (job.state != State::Pending && !dropped) continue;
    job.state = State::Taken;
    job.changed_at = now;
    // A page it was handed to before and that let it go cannot answer it now.
    job.token = new_token();
    return SnapshotOffer{id, job.token, job.ask};
  }
  return std::nullopt;
}

// Only a snapshot of the state: the lock is released on return, so answer checks id, state and
// token again.
bool SnapshotQueue::awaits_answer(std::uint64_t id, std::string_view token) {
  std::lock_guard guard(lock_);
  auto found = jobs_.find(id);
  return found != jobs_.end() && found->second.state == State::Taken && !token.empty() && found->second.token == token;
}

std::optional<std::string> SnapshotQueue::answer(std::uint64_t id, std::string_view token, std::string png,
                                                 const std::string& error, Clock::time_point now) {
  {
    std::lock_guard guard(lock_);
    forget_old(now);
    auto found = jobs_.find(id);
    if (found == jobs_.end()) return "unknown snapshot " + std::to_string(id);
    Job& job = found->second;
    // Tested before the token, so a repeated answer is told this whatever token it brings.
    if (job.state == State::Done || job.state == State::Failed) {
      return "snapshot " + std::to_string(id) + " already answered";
    }
    if (job.state != State::Taken || token.empty() || job.token != token) {
      return "snapshot " + std::to_string(id) + " was not handed to this page";
    }
    // An error text wins over any bytes sent with it. Either kind of failure still counts as an
    // accepted answer: the job ends as Failed and the caller gets nullopt.
    if (!error.empty()) {
      job.state = State::Failed;
      job.error = "the page could not draw it: " + error;
    } else if (!png.starts_with(PNG_SIGNATURE)) {
      job.state = State::Failed;
      job.error = "the page sent something that is not a PNG";
    } else {
      job.state = State::Done;
      job.png = std::move(png);
    }
    // Restarts the untouched period, giving the command that long to fetch the result.
    job.changed_at = now;
  }
  answered_.notify_all();
  return std::nullopt;
}

// The sweep runs before asked_at is renewed, so a look that comes too late finds Unknown and
// cannot revive the picture.
SnapshotOutcome SnapshotQueue::look(std::uint64_t id, Clock::time_point now) {
  std::lock_guard guard(lock_);
  forget_old(now);
  auto found = jobs_.find(id);
  if (found == jobs_.end()) return {};
  Job& job = found->second;
  job.asked_at = now;
  if (job.state == State::Done) return {SnapshotOutcome::State::Done, job.png, {}};
  if (job.state == State::Failed) return {SnapshotOutcome::State::Failed, {}, job.error};
  return {SnapshotOutcome::State::Waiting, {}, {}};
}

// Reads the clock itself, as real time passes while it sleeps. asked_at is renewed before and
// after the wait but not during it.
SnapshotOutcome SnapshotQueue::collect(std::uint64_t id, Clock::duration wait) {
  std::unique_lock guard(lock_);
  const auto asked = [&] {
    if (auto found = jobs_.find(id); found != jobs_.end()) found->second.asked_at = Clock::now();
  };
  asked();
  const auto finished = [&] {
    auto found = jobs_.find(id);
    // A missing job also ends the wait, which is how a withdrawal or expiry gets through.
    return found == jobs_.end() || found->second.state == State::Done || found->second.state == State::Failed;
  };
  answered_.wait_for(guard, wait, finished);
  asked();
  // Looked up afresh because the wait releases the lock, and the job may have been erased
  // meanwhile.
  auto found = jobs_.find(id);
  if (found == jobs_.end()) return {};
  Job& job = found->second;
  SnapshotOutcome outcome;
  if (job.state == State::Done) {
    outcome = {SnapshotOutcome::State::Done, std::move(job.png), {}};
  } else if (job.state == State::Failed) {
    outcome = {SnapshotOutcome::State::Failed, {}, std::move(job.error)};
  } else {
    // Returns before the erase, so an unanswered picture stays queued for the next call.
    return {SnapshotOutcome::State::Waiting, {}, {}};
  }
  jobs_.erase(found);
  return outcome;
}

// Works in any state; a page that answers afterwards is told the snapshot is unknown.
bool SnapshotQueue::withdraw(std::uint64_t id) {
  bool found = false;
  {
    std::lock_guard guard(lock_);
    found = jobs_.erase(id) > 0;
  }
  answered_.notify_all();  // a request of the command still waiting on it returns
  return found;
}

}  // namespace qv
