// The pictures `qorin-vistel snapshot` asks of the open pages: queued by the
// command, handed to a polling page, answered by it with a PNG or the reason
// there is none, and collected by the command.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol.h"

namespace qv {

// The largest picture a page is asked for is MAX_PICTURE_SIDE (protocol.h);
// this is the largest upload taken.
constexpr std::size_t MAX_SNAPSHOT_BYTES = 64u << 20;

// A picture handed to a page that has since stopped saying it is drawing it
// (closed or reloaded on the way) is handed out again after this long. A
// page says so with every poll while it draws, so this can be short.
constexpr std::chrono::milliseconds RETAKE_AFTER{3000};

// The command asks for its picture again at least once a second while it
// waits, and a page drawing it names it in every poll. A picture neither
// has touched for this long is one whose command has ended (killed, or its
// withdrawal lost): waiting or finished, it is dropped.
constexpr std::chrono::seconds UNTOUCHED_AFTER{10};
// No picture is kept longer than this after it was asked for, whatever
// asks about it: the command itself gives up after a minute.
constexpr std::chrono::seconds FORGET_AFTER{120};

// The view, width and height asked for; 0 leaves a side to the page. A
// sheet is one picture of that size holding the iso, top, front and right
// views, a quadrant each; `view` plays no part in it.
struct SnapshotAsk {
  std::string view = "iso";
  int width = 0;
  int height = 0;
  bool sheet = false;
};

// The ask of a snapshot query, or an error text when it asks for something
// the pages cannot draw.
std::variant<SnapshotAsk, std::string> parse_snapshot_query(std::string_view query);

// The query that parse_snapshot_query reads back as `ask`: the whole ask
// as text, as the kept renderer's requests carry it.
std::string snapshot_query_text(const SnapshotAsk& ask);

// A picture handed to a page. Its answer must bring the token back: ids
// are easy to guess, and anyone on the machine could answer otherwise.
struct SnapshotOffer {
  std::uint64_t id = 0;
  std::string token;
  SnapshotAsk ask;
};

// What the command finds when it asks for a picture.
struct SnapshotOutcome {
  enum class State { Unknown, Waiting, Done, Failed };
  State state = State::Unknown;
  std::string png;    // Done
  std::string error;  // Failed
};

class SnapshotQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // Queues a picture: its id, or why it was refused. At most
  // MAX_WAITING_SNAPSHOTS of those asked for by id wait at once. A picture
  // `held` by the request that asked for it (the command's connection, open
  // until it has its answer) is that request's own slot: it counts against
  // no cap of the queue, never expires untouched and is withdrawn when the
  // request ends, so no client can fill the queue that others wait in.
  std::variant<std::uint64_t, std::string> add(const SnapshotAsk& ask, Clock::time_point now, bool held = false);

  // A poll from a page that is still drawing `drawing`: those stay with it,
  // and it is handed the oldest picture nobody is drawing, if any.
  std::optional<SnapshotOffer> offer(const std::vector<std::uint64_t>& drawing, Clock::time_point now);

  // Whether `id` is out with a page under `token` and still unanswered:
  // only then is an answer's body read.
  bool awaits_answer(std::uint64_t id, std::string_view token);

  // A page's answer: the PNG, or (when `error` is not empty) why it could
  // not draw. The reason the answer is refused, if it is; a refused answer
  // changes nothing.
  std::optional<std::string> answer(std::uint64_t id, std::string_view token, std::string png,
                                    const std::string& error, Clock::time_point now);

  // The picture once answered, left in place (a request anyone can make
  // must not take it away from its command); counts as the command asking.
  SnapshotOutcome look(std::uint64_t id, Clock::time_point now);

  // The picture once answered; waits up to `wait` for the answer first. A
  // picture that is Done or Failed is handed over once and forgotten.
  SnapshotOutcome collect(std::uint64_t id, Clock::duration wait);

  // The command no longer wants the picture (it timed out or was stopped);
  // false when there is no such picture.
  bool withdraw(std::uint64_t id);

 private:
  enum class State { Pending, Taken, Done, Failed };
  struct Job {
    SnapshotAsk ask;
    State state = State::Pending;
    // When it was queued, answered, or last known to be drawn by a page.
    Clock::time_point changed_at{};
    Clock::time_point queued_at{};
    // When the command last asked for it.
    Clock::time_point asked_at{};
    bool held = false;
    std::string token;  // of the page it was last handed to
    std::string png;
    std::string error;
  };

  void forget_old(Clock::time_point now);

  std::mutex lock_;
  std::condition_variable answered_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Job> jobs_;
};

}  // namespace qv
