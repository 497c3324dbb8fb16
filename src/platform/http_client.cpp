/*
 * Makes blocking HTTP requests through libcurl, which is opened with dlopen and called through a
 * table of function pointers. A request fetches the table, sets the options on a fresh handle,
 * runs the transfer and sorts the outcome into the flags and error text of the reply. While it
 * runs, curl calls back into take_body and report_progress, which work on the caller's request and
 * on state held by that one call.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/process.h"
#include "protocol.h"

namespace qv {
namespace {

// libcurl is loaded on first use: its TLS, Kerberos and LDAP dependencies
// cost more at start-up than everything else the program does before a
// local preview is ready, and most runs never make a request.
struct Curl {
  // The types come from curl's header, so calls are checked by the compiler though the functions
  // are looked up at run time.
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  std::string load_error;
};

template <class F>
void bind(void* lib, const char* name, F& fn, std::string& error) {
  fn = reinterpret_cast<F>(::dlsym(lib, name));
  // Keeps the first missing name; later ones do not overwrite it.
  if (fn == nullptr && error.empty()) error = std::string("libcurl lacks ") + name;
}

Curl load_curl() {
  Curl c;
  // The library is never closed, since the pointers in the table must stay valid until the process
  // ends.
  void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    c.load_error = std::string("cannot load libcurl: ") + ::dlerror();
    return c;
  }
  bind(lib, "curl_easy_init", c.easy_init, c.load_error);
  bind(lib, "curl_easy_setopt", c.easy_setopt, c.load_error);
  bind(lib, "curl_easy_perform", c.easy_perform, c.load_error);
  bind(lib, "curl_easy_getinfo", c.easy_getinfo, c.load_error);
  bind(lib, "curl_easy_cleanup", c.easy_cleanup, c.load_error);
  bind(lib, "curl_easy_strerror", c.easy_strerror, c.load_error);
  return c;
}

const Curl& curl_library() {
  // Loaded once, even when threads race to be first. A failure is kept too: later requests report
  // the same error without trying again.
  static const Curl curl = load_curl();
  return curl;
}

// What take_body needs for one transfer. The two flags record why it stopped, because curl reports
// the same write error for both.
struct BodyTarget {
  std::string& body;
  const HttpRequest& request;
  std::uint64_t received = 0;
  bool sink_failed = false;
  bool too_large = false;
};

// Returning less than was given makes curl stop with a write error.
size_t take_body(char* data, size_t size, size_t count, void* context) {
  auto& target = *static_cast<BodyTarget*>(context);
  const std::string_view piece(data, size * count);
  target.received += piece.size();
  // Checked before the piece is passed on, so nothing past the limit is delivered. With a limit of
  // 10 and two pieces of 6, the first is kept and the second, making 12, ends the transfer. A
  // limit of 0 means none.
  if (target.request.max_body > 0 && target.received > target.request.max_body) {
    target.too_large = true;
    return 0;
  }
  if (target.request.sink) {
    if (!target.request.sink(piece)) {
      target.sink_failed = true;
      return 0;
    }
  } else {
    target.body.append(piece);
  }
  return piece.size();
}

int report_progress(void* target, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  const HttpRequest& request = *static_cast<const HttpRequest*>(target);
  // The total is 0 as long as curl does not know the length.
  if (request.progress) request.progress(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(total));
  return request.cancelled && request.cancelled() ? 1 : 0;  // non-zero: curl aborts the transfer
}

constexpr std::chrono::milliseconds DEFAULT_DOWNLOAD_TIME_LIMIT{30000};

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_library().easy_cleanup(handle); }
};

std::string describe(CURLcode code, const char* detail) {
  return detail[0] != '\0' ? std::string(detail) : std::string(curl_library().easy_strerror(code));
}

const char* no_proxy_environment() {
  // A lower-case variable that is set but empty still wins over the upper-case one.
  if (const char* lower = std::getenv("no_proxy")) return lower;
  return std::getenv("NO_PROXY");
}

}  // namespace

std::string no_proxy_hosts(const char* from_environment) {
  const std::string listed = from_environment == nullptr ? "" : from_environment;
  if (listed == "*") return listed;  // curl honours a lone "*" only
  const std::string loopback = "127.0.0.0/8,localhost,::1";
  return listed.empty() ? loopback : listed + "," + loopback;
}

HttpReply http_request(const HttpRequest& request) {
  HttpReply reply;
  const Curl& lib = curl_library();
  if (!lib.load_error.empty()) {
    reply.error = lib.load_error;
    return reply;
  }
  // setopt is variadic and converts nothing, so numbers must be passed as long, hence the L on the
  // literals.
  const auto setopt = lib.easy_setopt;
  std::unique_ptr<CURL, CurlDeleter> curl(lib.easy_init());
  if (!curl) {
    reply.error = "cannot start the HTTP client";
    return reply;
  }
  // Starts empty, so that describe() can tell whether curl wrote a message and otherwise fall back
  // to the general text for the code.
  char detail[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  setopt(h, CURLOPT_URL, request.url.c_str());
  setopt(h, CURLOPT_ERRORBUFFER, detail);
  setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  const char* protocols = request.https_only ? "https" : "http,https";
  setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects are held to the same list; otherwise an https-only request could be led on to plain
  // http.
  setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // Setting the list replaces curl's own reading of no_proxy, which the
  // list therefore carries on.
  const std::string no_proxy = no_proxy_hosts(no_proxy_environment());
  setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());
  // Keeps curl from using signals for its timeouts, which does not go with several threads.
  setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Statuses from 400 up become an error, so an error page does not end up in the body or the
  // sink.
  setopt(h, CURLOPT_FAILONERROR, 1L);
  BodyTarget target{reply.body, request};
  setopt(h, CURLOPT_WRITEFUNCTION, take_body);
  setopt(h, CURLOPT_WRITEDATA, &target);
  const std::string agent = "qorin-vistel/" + std::string(VERSION);
  setopt(h, CURLOPT_USERAGENT, agent.c_str());
  if (request.method == "POST") {
    setopt(h, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying, so the request's body must stay unchanged until the
    // transfer ends. The size is given apart, which lets the body hold zero bytes.
    setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
    setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  } else if (request.method != "GET") {
    setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());  // DELETE, with no body
  }
  if (request.timeout_ms > 0) setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  if (request.stall_limit.count() > 0) {
    // curl counts the silence in whole seconds.
    const long seconds = std::max(1L, static_cast<long>((request.stall_limit.count() + 999) / 1000));
    setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.stall_limit.count()));
    // Less than one byte a second for that many seconds counts as silence. A limit of 1500 ms
    // gives 1500 ms to connect but 2 s of silence, rounded up.
    setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  if (request.progress || request.cancelled) {
    setopt(h, CURLOPT_XFERINFOFUNCTION, report_progress);
    setopt(h, CURLOPT_XFERINFODATA, &request);
    // curl leaves the progress function uncalled unless this is switched off.
    setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode code = lib.easy_perform(h);
  // Read after failures as well, because the error text and body_failed below depend on it; it is
  // 0 when no response came.
  lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  if (code == CURLE_OK) {
    reply.ok = true;
    return reply;
  }
  // The same code also stands for the overall and the connect timeout, so only curl's message
  // tells a stall apart.
  const bool stalled = code == CURLE_OPERATION_TIMEDOUT && request.stall_limit.count() > 0 &&
                       std::string_view(detail).starts_with("Operation too slow");
  reply.sink_failed = target.sink_failed;
  reply.too_large = target.too_large;
  // Size comes first: curl's own code for it is just a write error, which would hide the reason.
  reply.error = target.too_large ? "reply larger than " + std::to_string(request.max_body) + " bytes; gave up"
                : code == CURLE_ABORTED_BY_CALLBACK ? std::string("cancelled")
                : code == CURLE_HTTP_RETURNED_ERROR
                    ? "HTTP status " + std::to_string(reply.status) + " for url (" + request.url + ")"
                : stalled ? "nothing received for " + describe_time_limit(request.stall_limit) + "; gave up"
                          : describe(code, detail);
  // A status below 400 had arrived: the transfer broke off in the body.
  reply.body_failed = code != CURLE_HTTP_RETURNED_ERROR && reply.status > 0 && reply.status < 400;
  return reply;
}

std::chrono::milliseconds download_time_limit() {
  const char* text = std::getenv("QV_TEST_DOWNLOAD_TIME_LIMIT_MS");
  if (text == nullptr) return DEFAULT_DOWNLOAD_TIME_LIMIT;
  const std::string_view view = text;
  long long ms = 0;
  const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), ms);
  // The whole text must be a positive number: "250" gives 250 ms, while "250ms", "0" and empty
  // text fall back to the default.
  if (ec != std::errc() || end != view.data() + view.size() || ms <= 0) return DEFAULT_DOWNLOAD_TIME_LIMIT;
  return std::chrono::milliseconds(ms);
}

}  // namespace qv
