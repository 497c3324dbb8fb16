// Whether a model's numbers read as millimetres. glTF's numbers are metres,
// and they stay the default; but a board exporter that writes millimetre
// numbers makes a 60 mm board "60 m" across with parts of a few metres.
// Such a size is said so beside the metres, with how to read it in mm.
#pragma once

#include <array>
#include <string>

namespace qv {

enum class SizeUnit {
  Metres,       // glTF's rule: the file's numbers are metres
  Millimetres,  // --unit mm: the file's numbers read as millimetres
};

// A model 5 to 2000 m across whose thinnest side is at most a quarter of
// its longest: a flat thing (a board, a panel, a plate) of a size that is
// ordinary in millimetres and rare in metres.
bool looks_like_millimetres(const std::array<double, 3>& sides);

// "its numbers look like millimetres (a board 60 mm across?): `--unit mm`
// reads them so"; empty when they do not.
std::string millimetres_note(const std::array<double, 3>& sides, const char* how_to_read);

}  // namespace qv
