// The parts list of the previewed file, read once per version of it: a
// live reload (a new size, time or inode) reads the new one.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "parts/part_list.h"

namespace qv {

class PartsCache {
 public:
  // Callers may share the list: it never changes once made.
  std::shared_ptr<const PartList> get(const std::string& path, bool apply_zup);

 private:
  struct Version {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool apply_zup = true;
    bool operator==(const Version& other) const;
  };

  std::mutex lock_;
  std::optional<Version> version_;
  std::shared_ptr<const PartList> list_;
};

}  // namespace qv
