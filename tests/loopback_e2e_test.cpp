// What a preview promises the machine it runs on: it listens on 127.0.0.1
// alone, serves no file but the previewed one, runs its helper tools without
// a shell, and hands user-given text back only escaped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "support.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using nlohmann::json;

const std::string MODEL_BYTES = std::string("glTF\x02\0\0\0", 8) + "model";

// Creates missing directories, so a caller can name a project folder that does not exist yet, and
// returns the full path to hand to the viewer. The content holds zero bytes, which is why
// MODEL_BYTES is built with an explicit length.
fs::path model_in(const fs::path& dir, const std::string& name = "model.glb") {
  fs::create_directories(dir);
  write_text(dir / name, MODEL_BYTES);
  return dir / name;
}

// Local addresses (hex, as the kernel prints them) of listening sockets on `port`.
std::set<std::string> listening_addresses(const std::string& table, int port) {
  std::ifstream in(table);
  std::set<std::string> found;
  std::string line;
  std::getline(in, line);  // the column names
  // The table prints ports as four upper-case hex digits, so 8080 is looked up as "1F90". The
  // largest port, FFFF, takes five bytes with its terminator.
  char port_hex[8];
  std::snprintf(port_hex, sizeof port_hex, "%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const std::size_t colon = local.rfind(':');
    // State 0A is a listening socket; established connections on the same port have other codes
    // and are passed over. A local field of "0100007F:1F90" splits at its colon into the address
    // and the port.
    if (state == "0A" && local.substr(colon + 1) == port_hex) found.insert(local.substr(0, colon));
  }
  return found;
}

TEST(Loopback, the_server_listens_on_127_0_0_1_alone_whatever_the_port_option_says) {
  TempDir dir;
  const fs::path model = model_in(dir.path);
  // Opened and closed only to obtain a free port number for the case that asks for a fixed one.
  const Listener probe = listen_loopback();
  ::close(probe.fd);
  const std::vector<std::vector<std::string>> port_options = {
      {}, {"--port", "0"}, {"--port", std::to_string(probe.port)}};
  for (const std::vector<std::string>& option : port_options) {
    std::vector<std::string> args = {"view", model.string(), "--no-tab"};
    args.insert(args.end(), option.begin(), option.end());
    Viewer viewer(args);
    ASSERT_GT(viewer.port(), 0) << viewer.err();
    // 0100007F is 127.0.0.1 in the kernel's byte order.
    EXPECT_THAT(listening_addresses("/proc/net/tcp", viewer.port()), ElementsAre("0100007F"));
    // A socket that takes both IPv4 and IPv6 is listed only in this table, so the check above
    // would miss it. Where the system has no IPv6, the table cannot be opened and the set is empty
    // as well.
    EXPECT_TRUE(listening_addresses("/proc/net/tcp6", viewer.port()).empty());
  }
}

// Every route is a fixed text; none maps a path onto the disk.
TEST(Loopback, no_target_reaches_a_file_other_than_the_previewed_one) {
  TempDir dir;
  const fs::path model = model_in(dir.path / "models");
  const std::string secret = "secret-" + std::to_string(::getpid());
  write_text(dir.path / "secret.txt", secret);
  write_text(dir.path / "models" / "secret.txt", secret);
  Viewer viewer({"view", model.string(), "--no-tab"});
  ASSERT_GT(viewer.port(), 0);
  const std::string absolute = (dir.path / "secret.txt").string();
  const std::string targets[] = {
      "/secret.txt",
      "/../secret.txt",
      "/model.glb/../secret.txt",
      "/viewer/../../secret.txt",
      "/viewer/decoders/../../../secret.txt",
      "/viewer/decoders/%2e%2e%2f%2e%2e%2fsecret.txt",
      "/%2e%2e/secret.txt",
      "/.%2e/secret.txt",
      "/..%2fsecret.txt",
      "/..%2Fsecret.txt",
      "/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
      "/%252e%252e/secret.txt",
      "/..\\secret.txt",
      "/..;/secret.txt",
      "/models/secret.txt",
      absolute,
      "/" + absolute,
      "/etc/passwd",
      "//etc/passwd",
      "/proc/self/environ",
      "http://127.0.0.1/etc/passwd",
      "file:///etc/passwd",
      "*",
      "/model.glb%00.txt",
      std::string("/model.glb\0/../secret.txt", 25),
      std::string("/secret.txt\0", 12),
  };
  for (const std::string& target : targets) {
    for (const char* method : {"GET", "POST"}) {
      const HttpResult reply = http(viewer.port(), method, target);
      // The server library ends a target at a NUL byte: what comes before
      // it is the path, so such a target names at most the model itself.
      if (target.find('\0') != std::string::npos && reply.status == 200) {
        EXPECT_EQ(reply.body, MODEL_BYTES) << method << ' ' << target;
        continue;
      }
      EXPECT_EQ(reply.status, 404) << method << ' ' << target;
      EXPECT_EQ(reply.body, "not found") << method << ' ' << target;
    }
  }
  // Queries never take part in choosing a file either.
  const HttpResult content = http(viewer.port(), "GET", "/model.glb?path=../secret.txt");
  EXPECT_EQ(content.body, MODEL_BYTES);
  EXPECT_EQ(viewer.err(), "");
}

// A stand-in that writes each call's arguments, NUL-separated, to calls.N.
void recording(const fs::path& dir, const std::string& name, const std::string& then) {
  // The script takes the first unused number, so calls.0, calls.1 and so on keep the order of
  // calls. Arguments are written before the text in `then` runs, which supplies the tool's output
  // and exit status. The directory stands in single quotes and must not contain one.
  write_script(dir, name,
               "i=0; while [ -e '" + dir.string() + "/calls.'$i ]; do i=$((i+1)); done\n"
               "printf '%s\\0' \"$@\" > '" + dir.string() + "/calls.'$i\n" + then);
}

std::vector<std::vector<std::string>> recorded_calls(const fs::path& dir) {
  std::vector<std::vector<std::string>> calls;
  for (int i = 0; fs::exists(dir / ("calls." + std::to_string(i))); ++i) {
    std::istringstream in(read_text(dir / ("calls." + std::to_string(i))));
    std::vector<std::string> args;
    // Each argument ends with a NUL, so "a\0b\0" reads back as a and b, and spaces, quotes, line
    // breaks and empty arguments survive. A call without arguments reads back as one empty string,
    // because printf then still prints its format once.
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    calls.push_back(args);
  }
  return calls;
}

// Runs the test in a directory of its own, where a command that a shell
// picked out of a name would leave its files.
struct ScopedCwd {
  // The initializer runs before the constructor body, so it saves the directory that was current
  // before the change.
  fs::path old = fs::current_path();
  explicit ScopedCwd(const fs::path& dir) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old); }
};

TEST(Loopback, helper_tools_get_names_with_shell_metacharacters_as_plain_arguments) {
  TempDir tools, home, cwd;
  ScopedEnv path("PATH", tools.path.string() + ":" + std::getenv("PATH"));
  ScopedEnv home_env("HOME", home.path.string());
  ScopedEnv proxy("VSCODE_PROXY_URI", std::nullopt);
  // Only a call whose third argument is tabs gets the JSON with a panel; any other call prints
  // nothing. All succeed.
  recording(tools.path, "qorin-cli", "[ \"$3\" = tabs ] && echo '{\"tabs\":[{\"panelId\":\"p\"}]}'\nexit 0\n");
  recording(tools.path, "qorin-vscode", "exit 0\n");
  // Each embedded touch would create a one-letter file if a shell read the name. There is no
  // slash, so the whole string is a valid file name.
  const std::string name = "$(touch a)`touch b`;touch c|d&e>f<g'\"*?{h,i}\\.glb";
  const std::string title = "$(touch j);touch k`touch l`|m>n";
  const fs::path model = model_in(home.path / "project", name);
  ScopedCwd in(cwd.path);

  Viewer viewer({"view", model.string(), "--title", title});
  ASSERT_GT(viewer.port(), 0);
  // The tab opens beside serving: let its two calls come first.
  eventually([&] { return recorded_calls(tools.path).size(); }, [](std::size_t n) { return n >= 2; });
  // Sent only after the two tab calls are on disk. Otherwise the reveal could be recorded between
  // them and the fixed indexes below would point at the wrong calls.
  const HttpResult reveal = http(viewer.port(), "POST", "/api/reveal");
  EXPECT_EQ(json::parse(reveal.body)["ok"], true) << reveal.body;

  const std::vector<std::vector<std::string>> calls = recorded_calls(tools.path);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_THAT(calls[0], ElementsAre("corvane", "workspace", "tabs"));
  ASSERT_GE(calls[1].size(), 9u);
  EXPECT_EQ(calls[1][8], "vistel — " + title);
  EXPECT_THAT(calls[2], ElementsAre("reveal", fs::canonical(model).string()));
  // The viewer and its helpers inherit this empty directory, so a relative touch or a redirection
  // run by a shell would leave a file here.
  EXPECT_TRUE(fs::is_empty(cwd.path)) << "a shell ran a command from a name";
}

// HTML, quotes, a backslash, control characters and bytes that are not
// UTF-8; no slash, so it serves as a file name too.
const std::string NASTY = "<b>\"q\"'\\<script>&amp;\x01\x1b[31m\x7f\xff\xfe\xc3(";
// The same with each invalid sequence replaced by U+FFFD.
const std::string NASTY_TEXT =
    "<b>\"q\"'\\<script>&amp;\x01\x1b[31m\x7f\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD(";

// A reply that does not parse is reported as a test failure with its text, and null is returned,
// so the exception does not end the test without showing what came back.
json parsed(const HttpResult& reply) {
  EXPECT_EQ(reply.header("Content-Type"), "application/json") << reply.head;
  try {
    return json::parse(reply.body);
  } catch (const json::exception& e) {
    ADD_FAILURE() << e.what() << " in " << reply.body;
    return json();
  }
}

TEST(Loopback, a_hostile_title_comes_out_escaped_in_the_page_and_in_the_manifest) {
  TempDir dir;
  Viewer viewer({"view", model_in(dir.path).string(), "--no-tab", "--title", NASTY});
  ASSERT_GT(viewer.port(), 0);
  const std::string page = http(viewer.port(), "GET", "/").body;
  // The page escapes only what HTML treats as markup and passes control and non-UTF-8 bytes
  // through unchanged. The title's own "&amp;" turns into "&amp;amp;", because its ampersand is
  // escaped like any other. The manifest is JSON, so there the invalid bytes come out as U+FFFD
  // instead.
  const std::string escaped =
      "&lt;b&gt;&quot;q&quot;'\\&lt;script&gt;&amp;amp;\x01\x1b[31m\x7f\xff\xfe\xc3(";
  EXPECT_NE(page.find("<title>vistel — " + escaped + "</title>"), std::string::npos);
  EXPECT_NE(page.find(">" + escaped + "</div>"), std::string::npos);
  EXPECT_EQ(page.find("<b>\"q\""), std::string::npos);
  EXPECT_EQ(parsed(http(viewer.port(), "GET", "/api/manifest"))["title"], NASTY_TEXT);
}

TEST(Loopback, hostile_file_names_and_tool_output_come_out_as_valid_json) {
  TempDir tools, temp;
  ScopedEnv path("PATH", tools.path.string() + ":" + std::getenv("PATH"));
  write_text(tools.path / "complaint", NASTY);
  // The bytes come from a file, so they need no quoting inside the script. The exit status 1 makes
  // reveal report them as its error.
  write_script(tools.path, "qorin-vscode", "cat '" + (tools.path / "complaint").string() + "' >&2\nexit 1\n");
  const fs::path root = fs::canonical(temp.path);  // reveal replies name canonical paths
  // A HOME that is not UTF-8 names no workspace at all, so this one is.
  const std::string home_name = "home <b>\"q\"'\\\x01\x1b\xC3\xA9";
  const fs::path home = root / home_name;
  ScopedEnv home_env("HOME", home.string());
  const fs::path inside = model_in(home / "project", NASTY + ".glb");
  const fs::path outside = model_in(root / "elsewhere", NASTY + ".glb");
  // The model is opened by its raw name, but replies show this form: 0xFF, 0xFE and the lone 0xC3
  // each become U+FFFD, and the "(" after 0xC3 stays.
  const std::string inside_text = (home / "project" / (NASTY_TEXT + ".glb")).string();
  const std::string outside_text = (root / "elsewhere" / (NASTY_TEXT + ".glb")).string();
  const std::string root_text = (home / "project").string();

  Viewer in_view({"view", inside.string(), "--no-tab"});
  ASSERT_GT(in_view.port(), 0);
  const json manifest = parsed(http(in_view.port(), "GET", "/api/manifest"));
  EXPECT_EQ(manifest["localPath"], inside_text);
  EXPECT_EQ(manifest["source"], inside_text);
  EXPECT_EQ(manifest["title"], NASTY_TEXT + ".glb");
  EXPECT_EQ(parsed(http(in_view.port(), "POST", "/api/reveal")),
            json({{"error", NASTY_TEXT}, {"ok", false}}));
  // Shorter than NASTY because it goes unescaped into the query, where the "&" of "&amp;" would
  // end the parameter.
  const std::string name = "<b>\"q\"'\\\x01\x1b\xff\xc3(";
  EXPECT_EQ(parsed(http(in_view.port(), "POST", "/api/toggle?on=1&name=" + name)),
            json({{"error", "unknown toggle: <b>\"q\"'\\\x01\x1b\xEF\xBF\xBD\xEF\xBF\xBD("}, {"ok", false}}));
  // The sequence number is still 0, so the refused toggle did not count as a change.
  EXPECT_EQ(parsed(http(in_view.port(), "GET", "/api/state"))["seq"], 0);

  Viewer out_view({"view", outside.string(), "--no-tab"});
  ASSERT_GT(out_view.port(), 0);
  const json reply = parsed(http(out_view.port(), "POST", "/api/reveal"));
  EXPECT_EQ(reply["path"], outside_text);
  EXPECT_EQ(reply["workspace_roots"], root_text);
  // The error is the viewer's own text and not the bytes the failing tool would print, so a path
  // outside the workspace is turned down without the tool's answer.
  EXPECT_EQ(reply["error"], "File is outside the VS Code workspace (workspace: " + root_text +
                                "). Move or copy it into the workspace to make it revealable.");
}

}  // namespace
}  // namespace qv::test
