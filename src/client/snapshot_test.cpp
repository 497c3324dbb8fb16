// A picture of a running preview asked through its HTTP API, as the
// command and the MCP server's `snapshot {port}` ask it.
#include "client/snapshot.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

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

// A preview of an older build hands out an id and the picture by it: once
// had, the picture is let go of with DELETE. A GET in its place would only
// fetch it again (and keep it asked for), leaving it queued.
TEST(PreviewPicture, let_go_of_once_collected_with_a_delete) {
  httplib::Server preview;
  std::mutex lock;
  std::vector<std::string> heard;
  const auto note = [&](const httplib::Request& request) {
    std::lock_guard guard(lock);
    heard.push_back(request.method + " " + request.path);
  };
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
  preview.Post("/api/snapshot", [&](const httplib::Request& request, httplib::Response& response) {
    note(request);
    response.set_content(R"({"ok":true,"id":7})", "application/json");
  });
  preview.Get("/api/snapshot/7", [&](const httplib::Request& request, httplib::Response& response) {
    note(request);
    response.set_content(png, "image/png");
  });
  preview.Delete("/api/snapshot/7", [&](const httplib::Request& request, httplib::Response& response) {
    note(request);
    response.set_content(R"({"ok":true})", "application/json");
  });
  test::Serving serving(preview);

  const Result<std::string> got =
      preview_picture(static_cast<std::uint16_t>(serving.port), SnapshotAsk{"top", 64, 48}, false);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got.value(), png);
  std::lock_guard guard(lock);
  EXPECT_EQ(heard, (std::vector<std::string>{"POST /api/snapshot", "GET /api/snapshot/7", "DELETE /api/snapshot/7"}));
}

}  // namespace
}  // namespace qv
