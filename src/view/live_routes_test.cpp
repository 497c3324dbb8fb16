#include "view/live_routes.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <nlohmann/json.hpp>

namespace qv {
namespace {

using namespace std::chrono_literals;

// A preview with live routes; a page's request runs on a thread of its own,
// as on the server's workers.
struct Preview {
  LiveHub hub;
  SharedContext shared;
  Preview() {
    shared.context.toggles = initial_toggles();
    shared.live = &hub;
  }
  // The reply, waiting for a held one as the server does: asked again at
  // every change and once at its deadline.
  std::future<nlohmann::json> ask(std::string target) {
    return std::async(std::launch::async, [this, target] {
      Response reply = handle_request(Request{"GET", target, ""}, shared);
      while (reply.held) {
        const std::uint64_t seen = hub.changes.count();
        const bool due = std::chrono::steady_clock::now() >= reply.held->deadline;
        if (std::optional<Response> answered = reply.held->answer(due)) {
          reply = std::move(*answered);
          break;
        }
        hub.changes.wait(seen, reply.held->deadline);
      }
      return nlohmann::json::parse(reply.body);
    });
  }
};

struct NewsCase {
  const char* name;
  std::string target;                       // what the waiting page asks
  std::function<void(Preview&)> change;     // what happens meanwhile
  std::function<bool(const nlohmann::json&)> answered;
};

// A page that asks for news while there is none is answered when something
// changes, with the change: asked again and again instead, pages kept their
// browser busy for as long as they were open.
TEST(LiveRoutes, a_request_for_news_is_answered_with_the_change_that_ends_its_wait) {
  const NewsCase cases[] = {
      {"new revision", "/api/events?wait=0", [](Preview& p) { p.hub.bump_revision(); },
       [](const nlohmann::json& r) { return r["revision"] == 1; }},
      {"picture wanted", "/api/events?wait=0",
       [](Preview& p) { handle_request(Request{"POST", "/api/snapshot?view=top", ""}, p.shared); },
       [](const nlohmann::json& r) { return r.contains("snapshot") && r["snapshot"]["view"] == "top"; }},
      {"toggle", "/api/state?wait=0",
       [](Preview& p) { handle_request(Request{"POST", "/api/toggle?name=axes&on=false", ""}, p.shared); },
       [](const nlohmann::json& r) { return r["seq"] == 1 && r["toggles"]["axes"] == false; }},
  };
  for (const NewsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Preview preview;
    preview.hub.news_hold = 60s;  // far longer than the test may take
    // A page has polled, so pictures may be asked for.
    handle_request(Request{"GET", "/api/events", ""}, preview.shared);
    std::future<nlohmann::json> reply = preview.ask(c.target);
    EXPECT_EQ(reply.wait_for(200ms), std::future_status::timeout) << "answered with nothing new";
    c.change(preview);
    ASSERT_EQ(reply.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(c.answered(reply.get()));
  }
}

TEST(LiveRoutes, a_page_behind_the_times_or_not_waiting_is_answered_at_once) {
  Preview preview;
  preview.hub.news_hold = 60s;
  preview.hub.bump_revision();
  handle_request(Request{"POST", "/api/toggle?name=axes&on=false", ""}, preview.shared);
  for (const std::string target : {"/api/events?wait=0", "/api/events", "/api/events?wait=x", "/api/state?wait=0",
                                    "/api/state", "/api/state?poll=1"}) {
    SCOPED_TRACE(target);
    std::future<nlohmann::json> reply = preview.ask(target);
    ASSERT_EQ(reply.wait_for(20s), std::future_status::ready);
  }
}

TEST(LiveRoutes, with_no_news_the_page_hears_the_same_again_once_the_hold_is_over) {
  Preview preview;
  preview.hub.news_hold = 50ms;
  EXPECT_EQ(preview.ask("/api/events?wait=0").get(), (nlohmann::json{{"preview", preview.hub.id}, {"revision", 0}}));
  EXPECT_EQ(preview.ask("/api/state?wait=0").get()["seq"], 0);
}

// A page whose server ended may poll another preview that took the port:
// the name it heard first tells them apart.
TEST(LiveRoutes, each_preview_names_itself_apart_at_every_poll) {
  Preview one;
  Preview other;
  const nlohmann::json heard = one.ask("/api/events").get();
  EXPECT_EQ(heard["preview"], one.hub.id);
  EXPECT_EQ(one.ask("/api/events").get()["preview"], heard["preview"]);
  EXPECT_EQ(heard["preview"].get<std::string>().size(), 16u);
  EXPECT_NE(other.ask("/api/events").get()["preview"], heard["preview"]);
}

}  // namespace
}  // namespace qv
