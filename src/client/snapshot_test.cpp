// A picture of a running preview asked through its HTTP API, as the
// command and the MCP server's `snapshot {port}` ask it.
#include "client/snapshot.h"

#include <gtest/gtest.h>

#include "../tests/glb_fixture.h"
#include "../tests/support.h"
#include "headless/private_preview.h"

namespace qv {
namespace {

TEST(PreviewPicture, without_a_page_says_which_page_to_open_and_leaves_nothing_queued) {
  const test::TempDir dir;
  const std::string path = (dir.path / "board.glb").string();
  test::write_text(path, test::parts_board());
  const test::ScopedEnv proxy{"VSCODE_PROXY_URI", std::nullopt};
  const Result<PrivatePreview> preview = start_private_preview(path, dir.path.string(), false);
  ASSERT_TRUE(preview) << preview.error();
  const std::uint16_t port = preview.value().port;

  const Result<std::string> png = preview_picture(port, SnapshotAsk{"top", 64, 48}, false);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error(), "no page is showing this preview; open http://127.0.0.1:" + std::to_string(port) + "/ first");
  EXPECT_EQ(test::http(port, "GET", "/api/events").body.find("snapshot"), std::string::npos);
}

}  // namespace
}  // namespace qv
