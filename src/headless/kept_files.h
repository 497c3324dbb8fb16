// The kept renderer's files: one HeadlessSession per file (its canonical
// path, or the URL), each drawing the file as it is at the call. A file
// whose device, inode, size or modification time differs from the version
// its page last loaded gets a new revision before the picture is asked, and
// the page loads it before it draws.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "headless/picture_state.h"
#include "headless/session.h"
#include "platform/result.h"

namespace qv {

// A local file's version as stat says it; nullopt when it cannot be read.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileVersion&) const = default;
};
std::optional<FileVersion> file_version(const std::string& path);

// The key of a source: the same file named two ways is one file.
std::string kept_file_key(const std::string& source);

class KeptFiles {
 public:
  explicit KeptFiles(std::string browser) : browser_(std::move(browser)) {}

  // Pictures of `source`, its session opened on first use. Calls for one
  // file take turns (the page draws one picture at a time anyway, and
  // its queue holds no more than 16); calls for different files go side by side.
  // A file taken as Z-up (`state.kicad`) has a session of its own; the rest
  // of `state` is set on the session's preview before the pictures are asked.
  Result<DrawnPictures> pictures(const std::string& source, const PictureState& state,
                                 const std::vector<SnapshotAsk>& asks, std::chrono::steady_clock::duration limit);

  // The keys of the files with a session.
  std::vector<std::string> kept() const;

 private:
  struct Kept {
    std::mutex turn;
    std::unique_ptr<HeadlessSession> session;
    std::optional<FileVersion> loaded;  // what the page last loaded
    std::atomic<bool> open{false};      // session is set: read without taking the turn
  };
  std::string browser_;
  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<Kept>> files_;
};

}  // namespace qv
