/*
 * Spells words drawn from one std::random_device as hex text, under a lock because all threads
 * share that device.
 */
#include "platform/random_hex.h"

#include <cstdint>
#include <mutex>
#include <random>

namespace qv {

std::string random_hex(int words) {
  static std::mutex lock;
  static std::random_device source;
  constexpr const char* HEX = "0123456789abcdef";
  std::lock_guard guard(lock);
  std::string text;
  for (int word = 0; word < words; ++word) {
    std::uint32_t bits = source();
    // Lowest four bits first: 0x1234abcd becomes "dcba4321".
    for (int i = 0; i < 8; ++i, bits >>= 4) text += HEX[bits & 15];
  }
  return text;
}

}  // namespace qv
