#include "view/snapshot_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "view/live_routes.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = SnapshotQueue::Clock;

// The queue checks only the eight signature bytes, so any text after them passes as a picture.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// A refused picture makes std::get throw, so a test that fills the queue by mistake fails here.
std::uint64_t add(SnapshotQueue& queue, Clock::time_point now, const std::string& view = "iso") {
  return std::get<std::uint64_t>(queue.add(SnapshotAsk{.view = view}, now));
}

std::optional<std::uint64_t> offered(SnapshotQueue& queue, Clock::time_point now,
                                     const std::vector<std::uint64_t>& drawing = {}) {
  const std::optional<SnapshotOffer> offer = queue.offer(drawing, now);
  if (!offer) return std::nullopt;
  return offer->id;
}

// Hands the oldest waiting picture to a page; the token its answer brings.
std::string hand_out(SnapshotQueue& queue, Clock::time_point now) {
  const std::optional<SnapshotOffer> offer = queue.offer({}, now);
  return offer ? offer->token : std::string();
}

// A page that drew one picture for longer than the retake time was handed
// the same picture again, and again, and never caught up.
TEST(SnapshotQueue, a_picture_a_page_is_still_drawing_is_never_handed_out_again) {
  SnapshotQueue queue;
  const Clock::time_point start = Clock::now();
  const std::uint64_t id = add(queue, start);
  const std::string token = hand_out(queue, start);
  Clock::time_point now = start;
  for (int poll = 0; poll < 100; ++poll) {
    now += 300ms;
    EXPECT_EQ(offered(queue, now, {id}), std::nullopt) << "poll " << poll;
  }
  EXPECT_EQ(queue.answer(id, token, PNG, "", now), std::nullopt);
  EXPECT_EQ(queue.collect(id, 0s).png, PNG);
}

TEST(SnapshotQueue, a_picture_whose_page_went_away_is_handed_to_the_next_poll) {
  SnapshotQueue queue;
  const Clock::time_point start = Clock::now();
  const std::uint64_t id = add(queue, start);
  EXPECT_EQ(offered(queue, start), id);
  // Naming the picture restarts its retake time at 1 s. At 4 s exactly the limit is reached but
  // not passed, so nothing is offered; one millisecond later it is.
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
  EXPECT_EQ(queue.answer(second, b->token, "", "no model", now), std::nullopt);
  EXPECT_EQ(queue.answer(first, a->token, PNG, "", now), std::nullopt);
  EXPECT_EQ(queue.collect(first, 0s).png, PNG);
  EXPECT_EQ(queue.collect(second, 0s).error, "the page could not draw it: no model");
  EXPECT_EQ(queue.collect(first, 0s).state, SnapshotOutcome::State::Unknown) << "handed over once";
}

TEST(SnapshotQueue, collecting_waits_for_the_answer_and_returns_with_it) {
  SnapshotQueue queue;
  const std::uint64_t id = add(queue, Clock::now());
  const std::string token = hand_out(queue, Clock::now());
  EXPECT_EQ(queue.collect(id, 0s).state, SnapshotOutcome::State::Waiting);
  SnapshotOutcome outcome;
  std::thread command([&] { outcome = queue.collect(id, 1h); });
  EXPECT_EQ(queue.answer(id, token, PNG, "", Clock::now()), std::nullopt);
  command.join();  // would hang for an hour if the answer did not wake it
  EXPECT_EQ(outcome.state, SnapshotOutcome::State::Done);
  EXPECT_EQ(outcome.png, PNG);
}

// Sixteen snapshot commands that were stopped or timed out used to fill the
// queue for good: every later picture was refused as "too many waiting".
TEST(SnapshotQueue, pictures_nobody_touches_any_more_expire_and_free_their_place) {
  struct Case {
    std::string what;
    std::function<void(SnapshotQueue&, std::uint64_t, Clock::time_point)> then;
  };
  const Case cases[] = {
      {"never handed to a page", [](SnapshotQueue&, std::uint64_t, Clock::time_point) {}},
      {"drawn by a page that went away",
       [](SnapshotQueue& q, std::uint64_t, Clock::time_point t) { q.offer({}, t); }},
      {"answered and never collected",
       [](SnapshotQueue& q, std::uint64_t id, Clock::time_point t) { q.answer(id, hand_out(q, t), PNG, "", t); }},
      {"failed and never collected",
       [](SnapshotQueue& q, std::uint64_t id, Clock::time_point t) { q.answer(id, hand_out(q, t), "", "no model", t); }},
  };
  for (const Case& c : cases) {
    SnapshotQueue queue;
    const Clock::time_point start = Clock::now();
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 16; ++i) ids.push_back(add(queue, start));
    for (std::uint64_t id : ids) c.then(queue, id, start);
    EXPECT_TRUE(std::holds_alternative<std::string>(queue.add(SnapshotAsk{}, start + 1s))) << c.what << ": full";
    const Clock::time_point later = start + UNTOUCHED_AFTER + 1s;
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(queue.add(SnapshotAsk{}, later))) << c.what;
    EXPECT_EQ(queue.collect(ids.front(), 0s).state, SnapshotOutcome::State::Unknown) << c.what;
  }
}

TEST(SnapshotQueue, a_picture_still_drawn_or_asked_for_stays_but_none_outlives_the_forget_time) {
  SnapshotQueue queue;
  const Clock::time_point start = Clock::now();
  const std::uint64_t id = add(queue, start);
  const std::string token = hand_out(queue, start);
  Clock::time_point now = start;
  while (now < start + FORGET_AFTER - 1s) {
    now += 1s;
    queue.offer({id}, now);  // the page says it is still drawing it
  }
  EXPECT_EQ(queue.answer(id, token, PNG, "", now), std::nullopt) << "kept while drawn";
  const std::uint64_t stuck = add(queue, now);
  const std::string stuck_token = hand_out(queue, now);
  for (Clock::time_point t = now; t < now + FORGET_AFTER + 1s; t += 1s) queue.offer({stuck}, t);
  EXPECT_EQ(queue.answer(stuck, stuck_token, PNG, "", now + FORGET_AFTER + 1s), "unknown snapshot " + std::to_string(stuck))
      << "a page that never finishes does not keep it for ever";
}

TEST(SnapshotQueue, a_withdrawn_picture_is_gone_and_the_request_waiting_for_it_returns) {
  SnapshotQueue queue;
  const std::uint64_t id = add(queue, Clock::now());
  SnapshotOutcome outcome;
  std::thread command([&] { outcome = queue.collect(id, 1h); });
  while (!queue.withdraw(id)) std::this_thread::yield();
  command.join();  // would hang for an hour if the withdrawal did not wake it
  EXPECT_EQ(outcome.state, SnapshotOutcome::State::Unknown);
  EXPECT_FALSE(queue.withdraw(id));
  EXPECT_EQ(queue.answer(id, "any", PNG, "", Clock::now()), "unknown snapshot " + std::to_string(id));
}

// Ids run 1, 2, 3: a page of anyone's that posted a PNG of its own won the
// race against the page that drew. Only the token handed out is taken, and
// a refused answer leaves the picture waiting for the right one.
TEST(SnapshotQueue, only_the_page_a_picture_was_handed_to_can_answer_it) {
  SnapshotQueue queue;
  const Clock::time_point now = Clock::now();
  const std::uint64_t id = add(queue, now);
  const std::string not_handed = "snapshot " + std::to_string(id) + " was not handed to this page";
  EXPECT_EQ(queue.answer(id, "", PNG, "", now), not_handed) << "before any page had it";
  const std::string first_page = hand_out(queue, now);
  ASSERT_EQ(first_page.size(), 32u);
  // The first page stopped naming it, so it went to another with a new token.
  const std::string second_page = hand_out(queue, now + RETAKE_AFTER + 1ms);
  ASSERT_NE(second_page, first_page);
  for (const std::string& token : {std::string(), std::string("guess"), first_page}) {
    EXPECT_FALSE(queue.awaits_answer(id, token)) << token;
    EXPECT_EQ(queue.answer(id, token, PNG, "", now), not_handed) << token;
  }
  EXPECT_EQ(queue.look(id, now).state, SnapshotOutcome::State::Waiting);
  EXPECT_TRUE(queue.awaits_answer(id, second_page));
  EXPECT_EQ(queue.answer(id, second_page, PNG, "", now), std::nullopt);
  // Looking at the answer leaves it for the command.
  EXPECT_EQ(queue.look(id, now).png, PNG);
  EXPECT_EQ(queue.look(id, now).png, PNG);
  EXPECT_EQ(queue.answer(id, second_page, PNG, "", now), "snapshot " + std::to_string(id) + " already answered");
}

// What the command and the MCP tool send; the page draws what this reads.
TEST(SnapshotQuery, reads_view_size_and_sheet_and_refuses_what_no_page_can_draw) {
  struct Case {
    std::string_view query;
    std::variant<SnapshotAsk, std::string> expected;
  };
  const Case cases[] = {
      {"", SnapshotAsk{}},
      {"view=top&width=320&height=200", SnapshotAsk{"top", 320, 200, false}},
      {"sheet=1", SnapshotAsk{"iso", 0, 0, true}},
      {"sheet=1&width=640&height=400", SnapshotAsk{"iso", 640, 400, true}},
      {"sheet=0&view=left", SnapshotAsk{"left", 0, 0, false}},
      {"sheet=true", std::string("sheet must be 0 or 1")},
      {"sheet=1&view=top", std::string("a sheet has its own four views; ask for a view or a sheet")},
      {"view=iso&sheet=1", std::string("a sheet has its own four views; ask for a view or a sheet")},
      {"view=diagonal&sheet=1", std::string("unknown view: diagonal")},
  };
  for (const Case& c : cases) {
    const std::variant<SnapshotAsk, std::string> parsed = parse_snapshot_query(c.query);
    if (const auto* error = std::get_if<std::string>(&c.expected)) {
      EXPECT_EQ(std::get_if<std::string>(&parsed) ? std::get<std::string>(parsed) : "(an ask)", *error) << c.query;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<SnapshotAsk>(parsed)) << c.query << ": " << std::get<std::string>(parsed);
    const SnapshotAsk& want = std::get<SnapshotAsk>(c.expected);
    const SnapshotAsk& got = std::get<SnapshotAsk>(parsed);
    EXPECT_EQ(std::tie(got.view, got.width, got.height, got.sheet), std::tie(want.view, want.width, want.height, want.sheet))
        << c.query;
  }
}

// The kept renderer gets its asks as this text: every ask comes back whole.
TEST(SnapshotQuery, an_ask_written_as_query_text_reads_back_the_same) {
  const std::vector<SnapshotAsk> asks = {{"iso", 0, 0}, {"top", 320, 0}, {"right", 0, 8192}, {"back", 1, 1}, {"iso", 640, 400, true}};
  for (const SnapshotAsk& ask : asks) {
    const auto parsed = parse_snapshot_query(snapshot_query_text(ask));
    ASSERT_TRUE(std::holds_alternative<SnapshotAsk>(parsed)) << snapshot_query_text(ask);
    const SnapshotAsk& back = std::get<SnapshotAsk>(parsed);
    EXPECT_EQ(std::tie(back.view, back.width, back.height, back.sheet), std::tie(ask.view, ask.width, ask.height, ask.sheet))
        << snapshot_query_text(ask);
  }
}

// Entries that are empty, negative or not numbers are skipped without losing those after them:
// "3,,x,-1,4" still yields 3 and 4, in order.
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
