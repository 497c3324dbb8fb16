#include "headless/pictures.h"

#include <cstdlib>
#include <iostream>

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// How often the browser is looked at while a picture is awaited.
constexpr std::chrono::milliseconds LOOK_EVERY{100};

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

void note_first_poll(const PrivatePreview& preview, bool& seen) {
  if (seen || !preview.live->page_is_open(Clock::now())) return;
  seen = true;
  note("page-polling");
}

Result<std::string> collect(const PrivatePreview& preview, HeadlessBrowser& browser, std::uint64_t id,
                            Clock::time_point deadline, Clock::duration limit) {
  bool page_seen = false;
  while (Clock::now() < deadline) {
    note_first_poll(preview, page_seen);
    SnapshotOutcome outcome = preview.live->snapshots.collect(id, LOOK_EVERY);
    switch (outcome.state) {
      case SnapshotOutcome::State::Done:
        note_first_poll(preview, page_seen);
        note("picture");
        return std::move(outcome.png);
      case SnapshotOutcome::State::Failed:
        return Error{outcome.error};
      case SnapshotOutcome::State::Unknown:
        return Error{"the picture was lost"};
      case SnapshotOutcome::State::Waiting:
        break;
    }
    if (std::optional<std::string> how = browser.ended()) {
      return Error{"the browser ended before the picture was drawn (" + *how + ")"};
    }
  }
  return Error{"the page did not send a picture within " + seconds(limit)};
}

}  // namespace

Result<std::vector<std::string>> take_pictures(const PrivatePreview& preview, HeadlessBrowser& browser,
                                               const std::vector<SnapshotAsk>& asks, Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::vector<std::uint64_t> ids;
  for (const SnapshotAsk& ask : asks) {
    const std::variant<std::uint64_t, std::string> added = preview.live->snapshots.add(ask, Clock::now());
    if (const auto* error = std::get_if<std::string>(&added)) return Error{*error};
    ids.push_back(std::get<std::uint64_t>(added));
  }
  preview.live->changes.notify();  // a page waiting for news takes the first at once
  std::vector<std::string> pngs;
  for (const std::uint64_t id : ids) {
    Result<std::string> png = collect(preview, browser, id, deadline, limit);
    if (!png) return Error{png.error()};
    pngs.push_back(std::move(png.value()));
  }
  return pngs;
}

}  // namespace qv
