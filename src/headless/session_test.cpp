// A session whose page's GPU gave up: the picture is asked once more of a
// browser started afresh, never of the page whose context is gone; a GPU
// that gives up again is the answer, and the next picture starts afresh too.
#include "headless/session.h"

#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "../tests/glb_fixture.h"
#include "../tests/support.h"

namespace qv {
namespace {

// A stand-in browser: its page polls the preview and answers each picture,
// the first `losing` browsers' with the words of a lost GPU, later ones'
// with a PNG.
std::string stand_in_browser(const std::string& starts, int losing) {
  return "exec /usr/bin/python3 - \"$@\" <<'EOF'\n"
         "import base64, json, sys, time, urllib.request\n"
         "url = sys.argv[-1]\n"
         "with open('" + starts + "', 'a') as f: f.write('started\\n')\n"
         "first = sum(1 for _ in open('" + starts + "')) <= " + std::to_string(losing) + "\n"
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

struct LostGpuRow {
  const char* name;
  int losing;         // browsers whose GPU gives up
  bool first_drawn;   // whether the first picture asked is drawn
  int starts_after_first;
};

class LostGpu : public ::testing::TestWithParam<LostGpuRow> {};

TEST_P(LostGpu, is_met_by_a_browser_started_afresh) {
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "needs python3";
  const LostGpuRow& row = GetParam();
  const test::TempDir dir;
  const std::string model = (dir.path / "board.glb").string();
  test::write_text(model, test::parts_board());
  const std::string starts = (dir.path / "starts").string();
  test::write_script(dir.path, "browser", stand_in_browser(starts, row.losing));
  const test::ScopedEnv renderer("QORIN_VISTEL_RENDERER", std::nullopt);
  const auto started = [&] {
    const std::string text = test::read_text(starts);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };

  Result<std::unique_ptr<HeadlessSession>> session =
      HeadlessSession::open(model, (dir.path / "browser").string(), false);
  ASSERT_TRUE(session) << session.error();
  const std::vector<SnapshotAsk> ask = {{"top", 1, 1}};
  const Result<std::vector<std::string>> first = session.value()->pictures(ask, std::chrono::seconds(20));
  EXPECT_EQ(static_cast<bool>(first), row.first_drawn);
  if (!first) {
    EXPECT_NE(first.error().find("the GPU stopped answering (the browser starts again for the next picture)"),
              std::string::npos)
        << first.error();
  }
  EXPECT_EQ(started(), row.starts_after_first);

  const Result<std::vector<std::string>> next = session.value()->pictures(ask, std::chrono::seconds(20));
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next.value()[0].starts_with("\x89PNG"));
}

INSTANTIATE_TEST_SUITE_P(Table, LostGpu,
                         ::testing::Values(LostGpuRow{"once", 1, true, 2}, LostGpuRow{"twice", 2, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
