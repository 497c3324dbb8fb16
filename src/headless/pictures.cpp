#include "headless/pictures.h"

#include <cstdlib>
#include <optional>
#include <iostream>

#include "platform/cancel.h"
#include "headless/liveness.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// How often the browser is looked at while a picture is awaited.
constexpr std::chrono::milliseconds LOOK_EVERY{100};
// How often the page's held polls are woken while a picture is awaited. A
// picture handed to a poll of a page that has gone (a browser replaced
// while its poll was held) is handed out again after RETAKE_AFTER, but only
// to a poll that looks: the new page's would otherwise be held for up to
// 15 s first.
constexpr std::chrono::milliseconds WAKE_POLLS_EVERY{1000};

std::string seconds(Clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

// With QORIN_VISTEL_TIMING set, when the page first polled and each
// picture came (for bench/headless-bench.sh), on standard error.
void note(const char* what) {
  static const bool timing = std::getenv("QORIN_VISTEL_TIMING") != nullptr;
  if (!timing) return;
  // Wall-clock milliseconds, to line up with the bench's own clock.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::cerr << "[timing] " << what << " " << ms << std::endl;
}

// What the page says when its GPU has stopped: a fence that failed, or a
// WebGL context that was lost.
bool names_lost_gpu(const std::string& error) {
  return error.find("GPU stopped answering") != std::string::npos || error.find("context lost") != std::string::npos ||
         error.find("CONTEXT_LOST") != std::string::npos;
}

void note_first_poll(const PrivatePreview& preview, bool& seen) {
  if (seen || !preview.live->page_is_open(Clock::now())) return;
  seen = true;
  note("page-polling");
}

// Every picture still to come is asked about in each round, as a command
// asks about its own: the page draws them one after another, and the queue
// drops a picture nobody has asked about for a while.
TakenPictures collect(const PrivatePreview& preview, const BrowserWatch& browser, const std::vector<std::uint64_t>& ids,
                      Clock::time_point deadline, Clock::duration limit) {
  const Clock::time_point asked = Clock::now();
  Clock::time_point woken = asked;
  std::vector<std::optional<std::string>> pngs(ids.size());
  bool page_seen = false;
  while (Clock::now() < deadline) {
    note_first_poll(preview, page_seen);
    bool waiting = false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (pngs[i]) continue;
      // Only the first picture still to come is waited on; the others are only asked about.
      SnapshotOutcome outcome = preview.live->snapshots.collect(ids[i], waiting ? Clock::duration::zero() : LOOK_EVERY);
      switch (outcome.state) {
        case SnapshotOutcome::State::Done:
          note_first_poll(preview, page_seen);
          note("picture");
          pngs[i] = std::move(outcome.png);
          break;
        case SnapshotOutcome::State::Failed:
          return {Error{outcome.error}, false, names_lost_gpu(outcome.error)};
        case SnapshotOutcome::State::Unknown:
          return {Error{"the picture was lost"}};
        case SnapshotOutcome::State::Waiting:
          waiting = true;
          break;
      }
    }
    if (!waiting) {
      std::vector<std::string> taken;
      for (std::optional<std::string>& png : pngs) taken.push_back(std::move(*png));
      return {std::move(taken)};
    }
    if (cancel_requested()) return {Error{CANCELLED}};
    if (std::optional<std::string> how = browser.ended()) {
      return {Error{"the browser ended before the picture was drawn (" + *how + ")"}, true};
    }
    if (std::optional<std::string> why = unresponsive_browser(browser.group, *preview.live, asked)) return {Error{*why}, true};
    if (Clock::now() - woken >= WAKE_POLLS_EVERY) {
      woken = Clock::now();
      preview.live->changes.notify();
    }
  }
  return {Error{"the page did not send a picture within " + seconds(limit)}};
}

}  // namespace

TakenPictures take_pictures(const PrivatePreview& preview, const BrowserWatch& browser, const std::vector<SnapshotAsk>& asks,
                            Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::vector<std::uint64_t> ids;
  // Nobody is left to collect them: a later page (a new browser) would draw them for nothing.
  const auto withdraw_all = [&] {
    for (const std::uint64_t id : ids) preview.live->snapshots.withdraw(id);
  };
  for (const SnapshotAsk& ask : asks) {
    const std::variant<std::uint64_t, std::string> added = preview.live->snapshots.add(ask, Clock::now());
    if (const auto* error = std::get_if<std::string>(&added)) {
      withdraw_all();
      return {Error{*error}};
    }
    ids.push_back(std::get<std::uint64_t>(added));
  }
  preview.live->changes.notify();  // a page waiting for news takes the first at once
  TakenPictures taken = collect(preview, browser, ids, deadline, limit);
  if (!taken.pngs) withdraw_all();
  return taken;
}

}  // namespace qv
