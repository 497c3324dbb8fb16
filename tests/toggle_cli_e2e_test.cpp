// `qorin-vistel toggle` against a running preview.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support.h"

namespace qv::test {
namespace {

TEST(ToggleCommand, switches_an_item_of_the_preview_on_the_given_port) {
  TempDir dir;
  write_text(dir.path / "m.glb", "m");
  Viewer viewer({"view", (dir.path / "m.glb").string(), "--no-tab"});
  const std::string port = std::to_string(viewer.port());
  const Finished off = run_program({"toggle", "axes", "Off", "--port", port});
  EXPECT_EQ(off.status, 0) << off.err;
  EXPECT_EQ(off.out, "OK: toggled axes=off via :" + port + "  \x1b[2m" +
                         R"({"name":"axes","ok":true,"on":false,"seq":1})" + "\x1b[0m\n");
  const Finished unknown = run_program({"toggle", "bottom light", "YES", "--port", port});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_NE(unknown.out.find(R"({"error":"unknown toggle: bottom%20light","ok":false})"), std::string::npos)
      << unknown.out;
  EXPECT_NE(http(viewer.port(), "GET", "/api/state").body.find(R"("seq":1,)"), std::string::npos);
}

TEST(ToggleCommand, fails_with_status_two_when_nothing_listens_on_the_port) {
  const Listener closed = listen_loopback();
  ::close(closed.fd);
  const Finished run = run_program({"toggle", "axes", "on", "--port", std::to_string(closed.port)});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("ERROR: toggle failed: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("Hint:"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
