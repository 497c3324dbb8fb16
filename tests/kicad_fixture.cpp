#include "kicad_fixture.h"

#include <unistd.h>

namespace qv::test {

std::optional<std::filesystem::path> kicad_model(const std::string& relative) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path("/usr/share/kicad/3dmodels") / relative;
  std::error_code error;
  if (!fs::is_regular_file(source, error)) return std::nullopt;
  const fs::path folder = fs::path(QV_BINARY).parent_path() / "fixtures" / "kicad";
  fs::create_directories(folder, error);
  const fs::path copy = folder / source.filename();
  if (!fs::exists(copy, error)) {
    // Copied under a name of its own, then renamed: tests running side by side never read half a copy.
    const fs::path scratch = folder / (source.filename().string() + "." + std::to_string(::getpid()));
    fs::copy_file(source, scratch, fs::copy_options::overwrite_existing, error);
    if (error) return std::nullopt;
    fs::rename(scratch, copy, error);
  }
  return copy;
}

}  // namespace qv::test
