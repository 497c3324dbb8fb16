// A session whose page's GPU gave up: that picture fails, and the next is
// drawn by a browser started afresh, not by the page whose context is gone.
#include "headless/session.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "../tests/glb_fixture.h"
#include "../tests/support.h"

namespace qv {
namespace {

// A stand-in browser: its page polls the preview and answers each picture,
// the first browser's with the words of a lost GPU, later ones' with a PNG.
std::string stand_in_browser(const std::string& starts) {
  return "exec /usr/bin/python3 - \"$@\" <<'EOF'\n"
         "import base64, json, sys, time, urllib.request\n"
         "url = sys.argv[-1]\n"
         "with open('" + starts + "', 'a') as f: f.write('started\\n')\n"
         "first = sum(1 for _ in open('" + starts + "')) == 1\n"
         "png = base64.b64decode('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==')\n"
         "while True:\n"
         "    offer = json.load(urllib.request.urlopen(url + 'api/events')).get('snapshot')\n"
         "    if offer:\n"
         "        answer = url + 'api/snapshot/%d?token=%s&renderer=stand-in' % (offer['id'], offer['token'])\n"
         "        if first: answer += '&error=the%20GPU%20stopped%20answering'\n"
         "        urllib.request.urlopen(urllib.request.Request(answer, data=b'' if first else png, method='POST'))\n"
         "    time.sleep(0.05)\n"
         "EOF\n";
}

TEST(HeadlessSession, a_page_whose_gpu_gave_up_is_started_again_before_the_next_picture) {
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "needs python3";
  const test::TempDir dir;
  const std::string model = (dir.path / "board.glb").string();
  test::write_text(model, test::parts_board());
  const std::string starts = (dir.path / "starts").string();
  test::write_script(dir.path, "browser", stand_in_browser(starts));
  const test::ScopedEnv renderer("QORIN_VISTEL_RENDERER", std::nullopt);

  Result<std::unique_ptr<HeadlessSession>> session =
      HeadlessSession::open(model, (dir.path / "browser").string(), false);
  ASSERT_TRUE(session) << session.error();
  const std::vector<SnapshotAsk> ask = {{"top", 1, 1}};
  const Result<std::vector<std::string>> lost = session.value()->pictures(ask, std::chrono::seconds(20));
  ASSERT_FALSE(lost);
  EXPECT_NE(lost.error().find("the GPU stopped answering (the browser starts again for the next picture)"),
            std::string::npos)
      << lost.error();

  const Result<std::vector<std::string>> next = session.value()->pictures(ask, std::chrono::seconds(20));
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next.value()[0].starts_with("\x89PNG"));
  EXPECT_EQ(test::read_text(starts), "started\nstarted\n");
}

}  // namespace
}  // namespace qv
