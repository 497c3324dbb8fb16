#include "headless/kept_files.h"

#include <sys/stat.h>

#include <filesystem>

#include "view/converted_reload.h"

namespace qv {
namespace {

bool is_url(const std::string& source) { return source.starts_with("http://") || source.starts_with("https://"); }

}  // namespace

std::optional<FileVersion> file_version(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileVersion{info.st_dev, info.st_ino, info.st_size,
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::string kept_file_key(const std::string& source) {
  if (is_url(source)) return source;
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(source, error);
  return error ? source : canonical.string();
}

Result<DrawnPictures> KeptFiles::pictures(const std::string& source, const PictureState& state,
                                          const std::vector<SnapshotAsk>& asks, std::chrono::steady_clock::duration limit) {
  const std::string path = kept_file_key(source);
  const std::string key = state.kicad ? path + " (kicad)" : path;
  std::shared_ptr<Kept> kept;
  {
    std::lock_guard guard(lock_);
    std::shared_ptr<Kept>& slot = files_[key];
    if (!slot) slot = std::make_shared<Kept>();
    kept = slot;
  }
  std::lock_guard turn(kept->turn);
  // A URL is fetched once, when its session opens; a local file is looked at every call.
  const std::optional<FileVersion> now = is_url(source) ? std::nullopt : file_version(path);
  if (kept->session && !is_url(source) && !now) {  // gone: opening again says so
    kept->open = false;
    kept->session.reset();
  }
  if (!kept->session) {
    Result<std::unique_ptr<HeadlessSession>> opened = HeadlessSession::open(path, browser_, false, state.kicad, BrowserUse::Tab);
    if (!opened) return Error{opened.error()};
    kept->session = std::move(opened.value());
    kept->open = true;
    kept->loaded = now;  // stat'ed before the page loads: a change meanwhile only costs a reload
  } else if (now != kept->loaded) {
    // A STEP file's new version is a new .glb: made before the page hears of it.
    if (Status fresh = refresh_if_converted(key, *kept->session->preview().shared); !fresh) return Error{fresh.error()};
    kept->session->preview().live->bump_revision();
    kept->loaded = now;
  }
  if (Status applied = apply_picture_state(*kept->session->preview().shared, state); !applied) {
    return Error{applied.error()};
  }
  return kept->session->drawn(asks, limit);
}

std::vector<std::string> KeptFiles::kept() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> keys;
  for (const auto& [key, kept] : files_) {
    if (kept->open) keys.push_back(key);
  }
  return keys;
}

}  // namespace qv
