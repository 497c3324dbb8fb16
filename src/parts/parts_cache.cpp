#include "parts/parts_cache.h"

#include <sys/stat.h>

namespace qv {
namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool PartsCache::Version::operator==(const Version& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         same_time(modified, other.modified) && same_time(changed, other.changed) && apply_zup == other.apply_zup;
}

std::shared_ptr<const PartList> PartsCache::get(const std::string& path, bool apply_zup) {
  struct stat info {};
  std::optional<Version> now;
  if (::stat(path.c_str(), &info) == 0) {
    now = Version{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, apply_zup};
  }
  // One reader at a time: requests that arrive while a large model is read
  // wait for that list rather than read it again.
  std::lock_guard guard(lock_);
  if (now && version_ == now && list_) return list_;
  list_ = std::make_shared<const PartList>(read_parts_file(path, apply_zup));
  version_ = now;  // a file that could not be looked at is read again next time
  return list_;
}

}  // namespace qv
