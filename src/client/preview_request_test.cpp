// The request a part command or an MCP tool makes of a running preview,
// against real previews served in this process: every failure comes back
// as the line the command prints, never as an exit.
#include "client/preview_request.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../../tests/glb_fixture.h"
#include "../../tests/support.h"
#include "headless/private_preview.h"
#include "view/server.h"

namespace qv {
namespace {

std::uint16_t served(const test::TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = (dir.path / name).string();
  test::write_text(path, bytes);
  Result<PrivatePreview> preview = start_private_preview(path, dir.path.string(), false);
  EXPECT_TRUE(preview) << (preview ? "" : preview.error());
  return preview ? preview.value().port : 0;
}

// A port nothing listens on: bound, then closed.
std::uint16_t unused_port() {
  Result<int> fd = listen_on_loopback(0);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd.value(), reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd.value());
  return ntohs(addr.sin_port);
}

TEST(PreviewRequest, returns_the_reply_or_the_line_that_says_why_there_is_none) {
  const test::TempDir dir;
  const std::uint16_t model = served(dir, "board.glb", test::parts_board());
  const std::uint16_t drawing = served(dir, "plan.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)");
  const std::uint16_t nobody = unused_port();

  const Result<PreviewReply> listed = ask_preview("parts", model, "GET", "/api/parts");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed.value().port, model);
  EXPECT_EQ(listed.value().body["parts"][0]["name"], "board");

  const std::pair<Result<PreviewReply>, std::string> failures[] = {
      // The preview's own refusal, as it says it.
      {ask_preview("hide", model, "POST", "/api/view", R"({"action":"hide","names":["U9"]})"),
       R"(no part is named "U9"; did you mean "U1"?)"},
      {ask_preview("parts", drawing, "GET", "/api/parts"),
       "parts failed: the preview on :" + std::to_string(drawing) + " shows a drawing, which has no parts"},
      {ask_preview("hide", nobody, "GET", "/api/parts"), "hide failed: "},
  };
  for (const auto& [reply, message] : failures) {
    ASSERT_FALSE(reply) << message;
    EXPECT_EQ(reply.error().substr(0, message.size()), message);
  }
}

}  // namespace
}  // namespace qv
