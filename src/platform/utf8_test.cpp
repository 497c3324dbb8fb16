/*
 * Runs one table of byte strings through both UTF-8 functions. Each case's expected text also
 * serves as its validity verdict: input that decoding leaves unchanged must be valid, and any
 * other must not be.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Must stay above CASES: both are initialised at run time in order of definition, and the expected
// strings are built from R.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
  const char* what;
  // A std::string carries its own length, so the "nul byte" case keeps its zero byte, where a char
  // pointer would end at it.
  std::string input;
  std::string expected;
};

// Each maximal invalid subpart becomes one replacement character.
const Case CASES[] = {
    {"empty", "", ""},
    {"ascii", "model.glb", "model.glb"},
    {"two, three and four byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"nul byte", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"lone continuation", "a\x80z", "a" + R + "z"},
    {"overlong two byte", "\xC0\xAF", R + R},
    {"overlong three byte", "\xE0\x80\x80", R + R + R},
    {"surrogate", "\xED\xA0\x80", R + R + R},
    {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    {"bytes that never start a sequence", "\xF5\xFF", R + R},
    {"truncated at the end", "ok\xE2\x82", "ok" + R},
    {"truncated before ascii", "\xF0\x9F\x98" "A", R + "A"},
    {"truncated before another lead", "\xE2\x82\xC3\xA9", R + "\xC3\xA9"},
    {"mixed example of the standard", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" + R + R + R + "b" + R + "c" + R + R + "d"},
};

TEST(Utf8, InvalidSequencesAreEachReplacedByOneReplacementCharacter) {
  for (const Case& c : CASES) {
    EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.what;
  }
}

TEST(Utf8, InputIsValidExactlyWhenDecodingChangesNothing) {
  for (const Case& c : CASES) {
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.what;
  }
}

}  // namespace
}  // namespace qv
