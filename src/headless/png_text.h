// The text a picture carries about itself: the model page writes a tEXt
// chunk "Warning" into a PNG that shows nothing of the model, so every road
// a picture travels keeps it, and the command or tool that hands the
// picture over says it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The text of the PNG's first tEXt chunk named `keyword`; nullopt for none,
// or for bytes that are no PNG.
std::optional<std::string> png_text(std::string_view png, std::string_view keyword);

// The picture's warning ("Warning" above).
inline std::optional<std::string> png_warning(std::string_view png) { return png_text(png, "Warning"); }

}  // namespace qv
