#include "platform/utf8.h"

#include <cstddef>

namespace qv {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// The second byte's range is narrower after some leads: that is where
// overlongs, surrogates and code points above U+10FFFF are refused.
struct LeadInfo {
  std::size_t length;  // whole sequence, lead byte included
  unsigned char second_lo = 0x80;
  unsigned char second_hi = 0xBF;
};

// Length 0 marks a byte that can never start a sequence.
LeadInfo lead_info(unsigned char b) {
  if (b < 0x80) return {1};
  if (b < 0xC2) return {0};
  if (b < 0xE0) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0};
}

// Length of the valid sequence at `pos`, or 0 with `consumed` set to the
// maximal invalid subpart (at least one byte) that one U+FFFD replaces.
std::size_t valid_sequence_at(std::string_view s, std::size_t pos, std::size_t& consumed) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const LeadInfo info = lead_info(byte(pos));
  consumed = 1;
  if (info.length == 0) return 0;
  for (std::size_t k = 1; k < info.length; ++k) {
    if (pos + k >= s.size()) return 0;
    const unsigned char lo = k == 1 ? info.second_lo : 0x80;
    const unsigned char hi = k == 1 ? info.second_hi : 0xBF;
    if (byte(pos + k) < lo || byte(pos + k) > hi) return 0;
    consumed = k + 1;
  }
  return info.length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t len = valid_sequence_at(bytes, pos, consumed);
    if (len > 0) {
      out.append(bytes.substr(pos, len));
      pos += len;
    } else {
      out.append(REPLACEMENT);
      pos += consumed;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t len = valid_sequence_at(bytes, pos, consumed);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

}  // namespace qv
