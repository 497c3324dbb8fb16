/*
 * Pins the string rules of the source helpers: which component names a path, which extension makes
 * an SVG, and where a long label is cut. The cases need no files on disk, since these helpers look
 * at text alone.
 */
#include "view/source.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(LocalSources, take_the_last_component_as_a_path_library_reads_it) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"model.glb", "model.glb"}, {"dir/model.glb", "model.glb"}, {"dir/", "dir"},
      {"dir/.", "dir"},           {"/", std::nullopt},            {".", std::nullopt},
      {"a/..", std::nullopt},     {"./", std::nullopt},           {"//x//", "x"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(last_component(path), name) << path;
}

TEST(SourceKinds, are_svg_exactly_for_an_svg_extension_in_any_case) {
  EXPECT_EQ(kind_of("model.glb"), SourceKind::Glb);
  EXPECT_EQ(kind_of("Drawing.SVG"), SourceKind::Svg);
  EXPECT_EQ(kind_of("dir/a.svg"), SourceKind::Svg);
  EXPECT_EQ(kind_of("drawing.svgz"), SourceKind::Glb);
  EXPECT_EQ(kind_of(".svg"), SourceKind::Glb);
  EXPECT_EQ(kind_of("svg"), SourceKind::Glb);
  // The last suffix alone decides, so a .glb with ".svg" earlier in its name stays a Glb.
  EXPECT_EQ(kind_of("/tmp/qorin-vistel-x.svg.glb"), SourceKind::Glb);
}

TEST(TabLabels, keep_forty_bytes_and_cut_longer_titles_at_the_front) {
  const std::string forty(40, 'a');
  EXPECT_EQ(title_label(forty), forty);
  const std::string forty_one = "b" + forty;
  EXPECT_EQ(title_label(forty_one), "\xE2\x80\xA6" + std::string(37, 'a'));
  // The cut would fall inside "é": the label starts after it and stays valid.
  const std::string accented = std::string(10, 'x') + "\xC3\xA9" + std::string(36, 'y');
  // The title is 48 bytes, so the cut lands at byte 11, the second byte of "é". Skipping it leaves
  // 36 bytes, 39 with the ellipsis.
  EXPECT_EQ(title_label(accented), "\xE2\x80\xA6" + std::string(36, 'y'));
  EXPECT_LE(title_label(accented).size(), 40u);
}

}  // namespace
}  // namespace qv
