#include "mcp/warm_sessions.h"

#include <filesystem>
#include <map>
#include <memory>

#include "headless/browser.h"

namespace qv::mcp {
namespace {

std::map<std::string, std::unique_ptr<HeadlessSession>> sessions;

// The same file named two ways shares one session.
std::string key_of(const std::string& source) {
  if (source.starts_with("http://") || source.starts_with("https://")) return source;
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(source, error);
  return error ? source : canonical.string();
}

}  // namespace

Result<HeadlessSession*> warm_session(const std::string& source, bool kicad) {
  const std::string key = kicad ? key_of(source) + " (kicad)" : key_of(source);
  if (auto found = sessions.find(key); found != sessions.end()) return found->second.get();
  Result<std::string> browser = find_browser();
  if (!browser) return Error{browser.error()};
  Result<std::unique_ptr<HeadlessSession>> opened = HeadlessSession::open(source, browser.value(), true, kicad);
  if (!opened) return Error{opened.error()};
  HeadlessSession* session = opened.value().get();
  sessions.emplace(key, std::move(opened.value()));
  return session;
}

}  // namespace qv::mcp
