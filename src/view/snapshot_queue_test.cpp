#include "view/snapshot_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "view/live_routes.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = SnapshotQueue::Clock;

const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

std::uint64_t add(SnapshotQueue& queue, Clock::time_point now, const std::string& view = "iso") {
  return std::get<std::uint64_t>(queue.add(SnapshotAsk{.view = view}, now));
}

std::optional<std::uint64_t> offered(SnapshotQueue& queue, Clock::time_point now,
                                     const std::vector<std::uint64_t>& drawing = {}) {
  const std::optional<SnapshotOffer> offer = queue.offer(drawing, now);
  if (!offer) return std::nullopt;
  return offer->id;
}

// A page that drew one picture for longer than the retake time was handed
// the same picture again, and again, and never caught up.
TEST(SnapshotQueue, a_picture_a_page_is_still_drawing_is_never_handed_out_again) {
  SnapshotQueue queue;
  const Clock::time_point start = Clock::now();
  const std::uint64_t id = add(queue, start);
  EXPECT_EQ(offered(queue, start), id);
  Clock::time_point now = start;
  for (int poll = 0; poll < 100; ++poll) {
    now += 300ms;
    EXPECT_EQ(offered(queue, now, {id}), std::nullopt) << "poll " << poll;
  }
  EXPECT_EQ(queue.answer(id, PNG, "", now), std::nullopt);
  EXPECT_EQ(queue.collect(id, 0s).png, PNG);
}

TEST(SnapshotQueue, a_picture_whose_page_went_away_is_handed_to_the_next_poll) {
  SnapshotQueue queue;
  const Clock::time_point start = Clock::now();
  const std::uint64_t id = add(queue, start);
  EXPECT_EQ(offered(queue, start), id);
  EXPECT_EQ(offered(queue, start + 1s, {id}), std::nullopt);
  // The page reloaded: its polls no longer name the picture.
  EXPECT_EQ(offered(queue, start + 1s + RETAKE_AFTER), std::nullopt);
  EXPECT_EQ(offered(queue, start + 1s + RETAKE_AFTER + 1ms), id);
}

TEST(SnapshotQueue, pictures_asked_at_once_are_handed_out_one_a_poll_oldest_first_and_each_collected) {
  SnapshotQueue queue;
  const Clock::time_point now = Clock::now();
  const std::uint64_t first = add(queue, now, "top");
  const std::uint64_t second = add(queue, now, "front");
  const std::optional<SnapshotOffer> a = queue.offer({}, now);
  const std::optional<SnapshotOffer> b = queue.offer({first}, now);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(std::pair(a->id, a->ask.view), std::pair(first, std::string("top")));
  EXPECT_EQ(std::pair(b->id, b->ask.view), std::pair(second, std::string("front")));
  EXPECT_FALSE(queue.offer({first, second}, now).has_value());
  EXPECT_EQ(queue.answer(second, "", "no model", now), std::nullopt);
  EXPECT_EQ(queue.answer(first, PNG, "", now), std::nullopt);
  EXPECT_EQ(queue.collect(first, 0s).png, PNG);
  EXPECT_EQ(queue.collect(second, 0s).error, "the page could not draw it: no model");
  EXPECT_EQ(queue.collect(first, 0s).state, SnapshotOutcome::State::Unknown) << "handed over once";
}

TEST(SnapshotQueue, collecting_waits_for_the_answer_and_returns_with_it) {
  SnapshotQueue queue;
  const std::uint64_t id = add(queue, Clock::now());
  EXPECT_EQ(queue.collect(id, 0s).state, SnapshotOutcome::State::Waiting);
  SnapshotOutcome outcome;
  std::thread command([&] { outcome = queue.collect(id, 1h); });
  EXPECT_EQ(queue.answer(id, PNG, "", Clock::now()), std::nullopt);
  command.join();  // would hang for an hour if the answer did not wake it
  EXPECT_EQ(outcome.state, SnapshotOutcome::State::Done);
  EXPECT_EQ(outcome.png, PNG);
}

TEST(EventsQuery, reads_the_pictures_a_page_is_drawing) {
  const std::pair<std::string_view, std::vector<std::uint64_t>> cases[] = {
      {"", {}},
      {"drawing=7", {7}},
      {"drawing=3,12", {3, 12}},
      {"drawing=3,,x,-1,4", {3, 4}},
      {"other=1&drawing=5", {5}},
  };
  for (const auto& [query, ids] : cases) EXPECT_EQ(parse_drawing_query(query), ids) << query;
}

}  // namespace
}  // namespace qv
