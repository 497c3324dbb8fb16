/*
 * Judges from three side lengths alone whether a model was written in millimetres, and words a
 * note only when that test passes.
 */
#include "info/size_units.h"

#include <algorithm>
#include <cstdio>

namespace qv {
namespace {

constexpr double SMALLEST_ACROSS = 5;
constexpr double LARGEST_ACROSS = 2000;
constexpr double FLAT = 0.25;

}  // namespace

bool looks_like_millimetres(const std::array<double, 3>& sides) {
  const double longest = std::max({sides[0], sides[1], sides[2]});
  const double thinnest = std::min({sides[0], sides[1], sides[2]});
  // {60, 40, 5.6} passes: 60 lies within 5 to 2000 and 5.6 is under 0.25 * 60 = 15. {30, 20, 12}
  // fails, 12 being over 7.5.
  return longest >= SMALLEST_ACROSS && longest <= LARGEST_ACROSS && thinnest <= FLAT * longest;
}

std::string millimetres_note(const std::array<double, 3>& sides, const char* how_to_read) {
  if (!looks_like_millimetres(sides)) return "";
  char across[32];
  std::snprintf(across, sizeof across, "%g", std::max({sides[0], sides[1], sides[2]}));
  return std::string("its numbers look like millimetres (a flat model ") + across + " m across is more likely " +
         across + " mm): glTF reads them as metres; " + how_to_read;
}

}  // namespace qv
