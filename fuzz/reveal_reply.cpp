// The reveal endpoint's reply, built from what the editor bridge sends back
// and from the workspace test. Input: line 1 the previewed file path ("@in"
// and "@out" name files inside and beside a scratch workspace), line 2 HOME
// ("@home" the scratch home, "-" unset), line 3 the child's exit status,
// "k" to end it by a signal, and "sN" for N kilobytes of standard output;
// the rest is the child's standard error.
// Promised: the reply is compact JSON in byte order; inside the workspace
// (or with no workspace) the child is run and "ok" is true exactly when it
// exited 0, "error" is its standard error decoded, untrimmed; outside, the
// child is not run and the reply names the path, the roots and the message.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "check.h"
#include "platform/utf8.h"
#include "view/reveal.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  std::string home, in, out, reply;
};

const Scratch& scratch() {
  static const Scratch s = [] {
    const fs::path base = fs::temp_directory_path() / ("qv-fuzz-reveal-" + std::to_string(::getpid()));
    fs::create_directories(base / "home" / "project");
    fs::create_directories(base / "home" / "project2");
    std::ofstream(base / "home" / "project" / "in.glb") << "x";
    std::ofstream(base / "home" / "project2" / "out.glb") << "x";
    return Scratch{(base / "home").string(), (base / "home" / "project" / "in.glb").string(),
                   (base / "home" / "project2" / "out.glb").string(), (base / "reply").string()};
  }();
  return s;
}

std::optional<std::string> canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string result = resolved;
  std::free(resolved);
  return result;
}

std::vector<std::string> parts_of(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// The workspace root as the promise words it, and the inside test by whole
// components, written independently of the code under test.
std::optional<std::string> expected_root() {
  const char* home = std::getenv("HOME");
  if (!home || !qv::is_valid_utf8(home)) return std::nullopt;
  std::string joined = home;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += "project";
  struct stat info;
  if (::stat(joined.c_str(), &info) != 0) return std::nullopt;
  return canonical(joined).value_or(joined);
}

bool expected_inside(const std::string& target, const std::optional<std::string>& root) {
  if (!root) return true;
  if (target.empty() || target[0] != '/' || (*root)[0] != '/') return false;
  const auto t = parts_of(target), r = parts_of(*root);
  return r.size() <= t.size() && std::equal(r.begin(), r.end(), t.begin());
}

struct Child {
  int exit_code = 0;
  bool killed = false;
  int out_kb = 0;
};

Child child_of(std::string_view line) {
  Child c;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (ch >= '0' && ch <= '9') c.exit_code = (c.exit_code * 10 + (ch - '0')) % 256;
    if (ch == 'k') c.killed = true;
    if (ch == 's') c.out_kb = std::min<int>(255, std::atoi(std::string(line.substr(i + 1)).c_str()));
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("PATH", QV_FAKE_BIN, 1);
  ::setenv("QV_FAKE_REPLY", scratch().reply.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = qv::fuzz::split_lines(qv::fuzz::as_text(data, size), 4);
  if (parts.size() < 4) return 0;
  const Scratch& s = scratch();
  std::string file_path(parts[0]);
  if (file_path == "@in") file_path = s.in;
  if (file_path == "@out") file_path = s.out;
  if (file_path.find('\0') != std::string::npos) return 0;  // no path holds a NUL
  if (parts[1] == "-") {
    ::unsetenv("HOME");
  } else {
    const std::string home = parts[1] == "@home" ? s.home : std::string(parts[1]);
    if (home.find('\0') != std::string::npos) return 0;
    ::setenv("HOME", home.c_str(), 1);
  }
  const Child child = child_of(parts[2]);
  const std::string_view err = parts[3];
  {
    std::ofstream reply(s.reply, std::ios::binary | std::ios::trunc);
    reply.put(static_cast<char>(child.exit_code));
    reply.put(child.killed ? 1 : 0);
    reply.put(static_cast<char>(child.out_kb));
    reply.write(err.data(), static_cast<std::streamsize>(err.size()));
  }

  std::string text;
  {
    qv::fuzz::QuietStderr quiet;
    text = qv::handle_reveal(file_path);
  }
  const nlohmann::json reply = nlohmann::json::parse(text);
  QV_CHECK(reply.dump() == text, "reply not compact or out of order: " + text);

  const std::string target = canonical(file_path).value_or(file_path);
  const std::optional<std::string> root = expected_root();
  if (expected_inside(target, root)) {
    const bool ok = !child.killed && child.exit_code == 0;
    QV_CHECK(reply["ok"] == ok, text);
    if (ok) {
      QV_CHECK(reply == nlohmann::json({{"ok", true}, {"path", qv::utf8_lossy(target)}}), text);
    } else {
      QV_CHECK(reply == nlohmann::json({{"error", qv::utf8_lossy(err)}, {"ok", false}}),
               "error must be the child's standard error, untrimmed: " + text);
    }
  } else {
    const std::string roots = qv::utf8_lossy(*root);
    const nlohmann::json expected = {
        {"error", "File is outside the VS Code workspace (workspace: " + roots +
                      "). Move or copy it into the workspace to make it revealable."},
        {"ok", false},
        {"outside_workspace", true},
        {"path", qv::utf8_lossy(target)},
        {"workspace_roots", roots}};
    QV_CHECK(reply == expected, text);
  }
  return 0;
}
