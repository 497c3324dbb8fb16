// The request-target split and the route table. Input: the method on the
// first line, the raw request target after it. Promised: the path is the
// target up to the first "?", compared exactly; the query never takes part
// in the choice and reaches the toggle endpoint whole; only the rows of the
// route table answer 200, everything else gets 404 "not found" as plain
// text; each row carries its own Content-Type and Cache-Control. The rows are
// the server's own (view/route_table.h). The live routes (events, snapshots)
// need a running hub, which this harness leaves out: they answer 404 here.
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "check.h"
#include "view/route_table.h"
#include "view/routes.h"
#include "view/toggles.h"

namespace {

constexpr std::string_view FILE_BYTES = "glTF\x02\x00\x00\x00 fuzz model";

std::string content_file() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/qv-fuzz-route-" +
                    std::to_string(::getpid()) + ".glb";
    std::ofstream(p, std::ios::binary) << FILE_BYTES;
    return p;
  }();
  return path;
}

// What the server sends: the previewed file is streamed from disk.
std::string sent(const qv::Response& response) {
  if (!response.file) return std::string(response.bytes());
  std::string bytes;
  char chunk[4096];
  for (ssize_t n; (n = response.file->read_at(bytes.size(), chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reveal route must never find a real editor bridge, nor a workspace.
  ::setenv("PATH", "/nonexistent", 1);
  ::unsetenv("HOME");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = qv::fuzz::split_lines(qv::fuzz::as_text(data, size), 2);
  qv::Request request;
  request.method = std::string(parts[0]);
  request.target = std::string(parts.size() > 1 ? parts[1] : "");
  const std::size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);

  for (qv::SourceKind kind : {qv::SourceKind::Glb, qv::SourceKind::Svg}) {
    qv::SharedContext shared;
    shared.context = {content_file(), "model.glb", "t<i>tle", qv::initial_toggles(), kind, true};
    qv::SharedContext twin;
    twin.context = shared.context;

    qv::Response response;
    {
      qv::fuzz::QuietStderr quiet;
      response = qv::handle_request(request, shared);
      // A reveal is answered once its tool has run, as the server would.
      while (response.held) {
        const std::uint64_t seen = shared.finished->count();
        const bool due = std::chrono::steady_clock::now() >= response.held->deadline;
        if (std::optional<qv::Response> answered = response.held->answer(due)) {
          response = std::move(*answered);
          break;
        }
        shared.finished->wait(seen, response.held->deadline);
      }
    }
    const qv::Route* row = qv::find_route(request.method, path, kind);
    if (row == nullptr || qv::needs_live_hub(*row)) {
      QV_CHECK(response.status == 404, "unrouted " + request.method + " " + request.target);
      QV_CHECK(response.bytes() == "not found", "404 body");
      QV_CHECK(response.content_type == "text/plain; charset=UTF-8", "404 content type");
      QV_CHECK(response.cache_control.empty(), "404 cache control");
      QV_CHECK(shared.context.toggles.seq == 0, "a 404 changes nothing");
      continue;
    }
    QV_CHECK(response.status == 200, "routed " + request.method + " " + request.target + " got " +
                                         std::to_string(response.status));
    QV_CHECK(response.content_type == row->content_type, "content type of " + path);
    QV_CHECK(response.cache_control == row->cache_control, "cache control of " + path);

    if (request.method == "GET") {
      // The query takes no part: the bare path answers the same bytes.
      qv::Request bare_request;
      bare_request.method = "GET";
      bare_request.target = path;
      const qv::Response bare = qv::handle_request(bare_request, twin);
      QV_CHECK(sent(bare) == sent(response) && bare.status == response.status,
               "the query changed the answer to " + request.target);
      if (path.ends_with(".glb")) QV_CHECK(sent(response) == FILE_BYTES, "the file, read whole");
    } else if (path == "/api/toggle") {
      std::string direct;
      {
        qv::fuzz::QuietStderr quiet;
        direct = qv::handle_toggle(query, twin);
      }
      QV_CHECK(std::string(response.bytes()) == direct, "the toggle saw another query than " + query);
      const bool ok = nlohmann::json::parse(direct)["ok"] == true;
      QV_CHECK(shared.context.toggles.seq == (ok ? 1u : 0u), "seq after one toggle");
    } else if (path == "/api/view") {
      // The fuzz file has no parts and the request no body: nothing to change.
      const nlohmann::json reply = nlohmann::json::parse(response.bytes());
      QV_CHECK(reply["ok"] == false, "a view change without a body");
      QV_CHECK(shared.context.toggles.seq == 0, "a refused view change changes nothing");
    } else {
      const nlohmann::json reply = nlohmann::json::parse(response.bytes());
      QV_CHECK(reply["ok"] == false, "no editor bridge on PATH, so no reveal");
    }
  }
  return 0;
}
