#include "view/download.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A presigned URL's query used to become part of the name: "File name too
// long" after the whole download, and its token in a name anyone can list.
TEST(DownloadNames, come_from_the_last_path_segment_without_query_or_fragment) {
  const std::string long_segment(300, 'a');
  struct Case {
    const char* url;
    std::string file_name;
    std::string stem;
  };
  const Case cases[] = {
      {"https://h/x/board.glb", "board.glb", "board"},
      {"https://h/part.glb.glb", "part.glb.glb", "part"},
      {"http://h/m.glb?raw=1", "m.glb", "m"},
      {"https://h/a/m.glb?X-Amz-Signature=abc/def&token=t#frag", "m.glb", "m"},
      {"https://h/m.glb#x/y", "m.glb", "m"},
      {"https://h/x/", "", "download"},
      {"https://h", "", "download"},
      {"https://h?q=/etc/passwd", "", "download"},
      {"https://h/a.GLB", "a.GLB", "a.GLB"},
      {"https://h/b%20oard\x1b[31m.glb", "b%20oard\x1b[31m.glb", "b_20oard__31m"},
      // A converted format keeps its extension on the file itself, not in the stem.
      {"https://h/a/part.step?token=x", "part.step", "part"},
      {"https://h/Part.STEP", "Part.STEP", "Part"},
      {"https://h/m.gltf#x", "m.gltf", "m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_file_name(c.url), c.file_name) << c.url;
    EXPECT_EQ(download_stem(c.url), c.stem) << c.url;
  }
  EXPECT_EQ(download_stem("https://h/" + long_segment + ".glb"), std::string(64, 'a'));
}

}  // namespace
}  // namespace qv
