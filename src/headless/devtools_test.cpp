// The DevTools pipe's framing against a browser played by the test: answers
// found by id among events and late answers, split across reads, and the
// browser's own errors and silence reported.
#include "headless/devtools.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace qv {
namespace {

// Two pipes, named from the side of the code under test: the channel writes commands to
// `from_us[1]` and reads replies from `to_us[0]`. The test holds the other two ends, and the
// destructor closes all four.
struct FakeBrowser {
  int to_us[2];
  int from_us[2];
  DevToolsChannel channel;
  FakeBrowser() {
    EXPECT_EQ(::pipe(to_us), 0);
    EXPECT_EQ(::pipe(from_us), 0);
    channel = DevToolsChannel{from_us[1], to_us[0]};
  }
  ~FakeBrowser() {
    for (int fd : {to_us[0], to_us[1], from_us[0], from_us[1]}) ::close(fd);
  }
  // What the browser was sent, up to its NUL.
  std::string read_command() const {
    std::string text;
    char c;
    while (::read(from_us[0], &c, 1) == 1 && c != '\0') text.push_back(c);
    return text;
  }
  void say(const std::string& bytes) const { ASSERT_EQ(::write(to_us[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

using namespace std::string_literals;

TEST(DevToolsCall, finds_its_answer_by_id_among_other_messages_however_the_bytes_arrive) {
  FakeBrowser browser;
  // Starting at 7 lets the reply with id 3 pass for a late answer to an earlier call.
  browser.channel.next_id = 7;
  // The call blocks until its answer comes, so the browser's part needs a thread of its own.
  std::thread replies([&] {
    const nlohmann::json sent = nlohmann::json::parse(browser.read_command());
    EXPECT_EQ(sent, (nlohmann::json{{"id", 7}, {"method", "Target.createTarget"}, {"params", {{"url", "about:blank"}}}}));
    // The `s` suffix keeps the NULs inside the text; as a plain C string it would end at the first
    // one. This write stops in the middle of answer 7.
    browser.say("{\"method\":\"Target.targetCreated\",\"params\":{}}\0{\"id\":3,\"result\":{}}\0{\"id\":7,\"res"s);
    // The start of message 9 shares a write with the end of answer 7, so the read that completes
    // the answer brings it along.
    browser.say("ult\":{\"targetId\":\"T1\"}}\0{\"id\":9"s);
  });
  Result<nlohmann::json> answer =
      devtools_call(browser.channel, "Target.createTarget", {{"url", "about:blank"}}, std::chrono::seconds(5));
  // Joined before the ASSERT, which returns on failure: destroying a thread still joinable ends
  // the process.
  replies.join();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value(), (nlohmann::json{{"targetId", "T1"}}));
  EXPECT_EQ(browser.channel.unread, "{\"id\":9");  // the next message's start is kept
  EXPECT_EQ(browser.channel.next_id, 8u);
}

TEST(DevToolsCall, reports_the_browsers_error_its_silence_and_its_end) {
  struct Case {
    const char* name;
    std::string reply;
    bool close;
    const char* error;
  };
  const Case cases[] = {
      {"error answer", "{\"id\":1,\"error\":{\"code\":-32000,\"message\":\"Failed to open\"}}\0"s, false,
       "DevTools Target.closeTarget: Failed to open"},
      {"silence", "", false, "DevTools Target.closeTarget: no answer in time"},
      {"pipe closed", "", true, "DevTools Target.closeTarget: the browser closed its end"},
  };
  for (const Case& c : cases) {
    // A new channel for each case, so its first id is 1, as in the canned error answer.
    FakeBrowser browser;
    if (!c.reply.empty()) browser.say(c.reply);
    if (c.close) {
      ::close(browser.to_us[1]);
      // With its only write end closed the pipe reads as ended. The slot gets another open
      // descriptor so the destructor still has one to close.
      browser.to_us[1] = ::open("/dev/null", O_WRONLY);
    }
    Result<nlohmann::json> answer =
        devtools_call(browser.channel, "Target.closeTarget", {{"targetId", "T1"}}, std::chrono::milliseconds(200));
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace qv
