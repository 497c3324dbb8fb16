/*
 * Checks the text fix-ups and the KiCad signature on short literal strings, with no file or OCCT
 * reader involved.
 */
#include "convert/vrml_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ReadableVrml, BreaksLongLinesOnlyAfterACommaOnceTheyPassTheLimit) {
  // With a limit of 10, the first comma is character 14 and breaks the line; the next is only
  // character 7 of its line, so the break waits for the one at 14.
  const std::string text = "point [ 1 2 3, 4 5 6, 7 8 9, 10 11 12 ]\nnext";
  const std::string out = readable_vrml(text, 10);
  EXPECT_EQ(out, "point [ 1 2 3,\n 4 5 6, 7 8 9,\n 10 11 12 ]\nnext");
  EXPECT_EQ(readable_vrml(text, 8000), text) << "short lines are left as they are";
}

TEST(ReadableVrml, ClampsAmbientIntensityAboveOneAndKeepsEveryOtherValue) {
  struct Row {
    std::string in, out;
  };
  // "IS x" has no number to parse and must pass through untouched.
  for (const Row& row : {Row{"ambientIntensity 1.5\n", "ambientIntensity 1\n"},
                         Row{"ambientIntensity\t12 }", "ambientIntensity\t1 }"},
                         Row{"ambientIntensity 0.271\n", "ambientIntensity 0.271\n"},
                         Row{"ambientIntensity 1\n", "ambientIntensity 1\n"},
                         Row{"ambientIntensity IS x\n", "ambientIntensity IS x\n"}}) {
    EXPECT_EQ(readable_vrml(row.in), row.out) << row.in;
  }
}

TEST(KicadVrml, IsToldByItsExportersSignatureNearTheTop) {
  EXPECT_TRUE(is_kicad_vrml("#VRML V2.0 utf8\n#kicad StepUp wrl exported\n"));
  EXPECT_FALSE(is_kicad_vrml("#VRML V2.0 utf8\nShape {}\n"));
  // Here the signature starts at offset 316, past the 200 characters searched.
  EXPECT_FALSE(is_kicad_vrml("#VRML V2.0 utf8\n" + std::string(300, ' ') + "#kicad"));
}

}  // namespace
}  // namespace qv
