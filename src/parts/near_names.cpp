/*
 * Finds names close to one that does not exist and words the refusal that suggests them. Each
 * candidate falls into one of three tiers: same name in another case, one containing the other, or
 * a few edits apart. The costly edit distance runs only when the cheaper tests fail, and its bound
 * keeps very long names affordable. Names are shortened when quoted, and suggestions stop before
 * the message passes its limit.
 */
#include "parts/near_names.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "platform/utf8.h"

namespace qv {
namespace {

constexpr std::size_t NAME_LIMIT = 40;
constexpr std::size_t MESSAGE_LIMIT = 300;
constexpr std::size_t MAX_EDITS = 8;

// The edit distance of a and b when it is at most `bound`; bound + 1 when
// it is more. Only a band of width 2 * bound is filled, so two names of
// 10,000 characters cost about 170,000 steps, not a hundred million.
std::size_t bounded_distance(std::string_view a, std::string_view b, std::size_t bound) {
  // The distance is the same both ways, so the shorter text can set the row length, and the last
  // row's band is sure to reach its end.
  if (a.size() > b.size()) std::swap(a, b);
  // Each edit changes the length by at most one, so a larger difference in length already rules
  // the pair out.
  if (b.size() - a.size() > bound) return bound + 1;
  const std::size_t far = bound + 1;
  std::vector<std::size_t> row(a.size() + 1), next(a.size() + 1);
  for (std::size_t i = 0; i <= a.size(); ++i) row[i] = std::min(i, far);
  for (std::size_t j = 1; j <= b.size(); ++j) {
    // A cell further than `bound` from the diagonal needs more than `bound` edits. With bound 2,
    // row 5 fills only cells 3 to 7.
    const std::size_t from = j > bound ? j - bound : 1;
    const std::size_t to = std::min(a.size(), j + bound);
    next[0] = std::min(j, far);
    // The rows are swapped and reused, so the cell left of the band may hold an old value; `far`
    // stops the insert step from using it.
    if (from > 1) next[from - 1] = far;
    std::size_t best = next[0];
    for (std::size_t i = from; i <= to; ++i) {
      const std::size_t replace = row[i - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      // At the band's right edge the cell above lies outside the previous row's band, so it counts
      // as `far`.
      const std::size_t remove = (i < j + bound ? row[i] : far) + 1;
      const std::size_t insert = next[i - 1] + 1;
      next[i] = std::min({replace, remove, insert, far});
      best = std::min(best, next[i]);
    }
    if (to < a.size()) next[to + 1] = far;
    // Every path to the result crosses each row and costs never fall along it, so a row without a
    // value within the bound settles the answer.
    if (best >= far) return far;
    std::swap(row, next);
  }
  return std::min(row[a.size()], far);
}

// The end of the UTF-8 character that starts at `at`.
std::size_t character_end(std::string_view text, std::size_t at) {
  // Takes at least one byte, so a loop that steps by characters always moves on.
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end;
}

std::string json_escaped(std::string_view text) {
  // Drops the quotes dump adds, so pieces can be joined inside one pair.
  const std::string quoted = nlohmann::json(std::string(text)).dump();
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::vector<std::string> near_names(std::string_view wanted, const std::vector<std::string>& names,
                                    std::size_t limit) {
  const std::string lower = ascii_lower(wanted);
  std::vector<std::string> same_case, containing;
  std::vector<std::pair<std::size_t, std::size_t>> close;  // edits, index in names
  // A third of the length, from 1 to 8: "U9" allows 1 edit, "abcdef" 2, and a name of 10,000
  // characters 8.
  const std::size_t bound = std::clamp<std::size_t>(wanted.size() / 3, 1, MAX_EDITS);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string other = ascii_lower(names[i]);
    if (other == lower) {
      // An exact match is left out, since suggesting the same name would not help.
      if (names[i] != wanted) same_case.push_back(names[i]);
    } else if (other.find(lower) != std::string::npos || lower.find(other) != std::string::npos) {
      containing.push_back(names[i]);
    } else if (const std::size_t edits = bounded_distance(lower, other, bound); edits <= bound) {
      close.emplace_back(edits, i);
    }
  }
  // Stable, so names with equally many edits keep their list order.
  std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto* tier : {&same_case, &containing}) {
    for (const std::string& name : *tier) {
      if (out.size() < limit) out.push_back(name);
    }
  }
  for (const auto& [edits, index] : close) {
    if (out.size() < limit) out.push_back(names[index]);
  }
  return out;
}

std::string quoted_name(std::string_view name, std::size_t limit) {
  const std::string text = utf8_lossy(name);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = character_end(text, at);
    const std::string piece = json_escaped(std::string_view(text).substr(at, end - at));
    // Measured on the escaped form and in whole pieces, so an escape is never cut in half. The
    // quotes and dots come on top: limit 40 gives at most 45 bytes.
    if (out.size() + piece.size() > limit) return "\"" + out + "...\"";
    out += piece;
    at = end;
  }
  return "\"" + out + "\"";
}

std::string unknown_part_message(std::string_view wanted, const std::vector<std::string>& names) {
  std::string message = "no part is named " + quoted_name(wanted, NAME_LIMIT);
  const std::vector<std::string> near = near_names(wanted, names);
  std::string list;
  for (const std::string& name : near) {
    const std::string item = (list.empty() ? "" : ", ") + quoted_name(name, NAME_LIMIT);
    // 16 is the length of "; did you mean " and "?" together. The first item that does not fit
    // ends the list, even if a shorter one follows.
    if (message.size() + list.size() + item.size() + 16 > MESSAGE_LIMIT) break;
    list += item;
  }
  if (!list.empty()) message += "; did you mean " + list + "?";
  return message;
}

}  // namespace qv
