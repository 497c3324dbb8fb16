// STEP, IGES, BREP and KiCad's VRML through the real program: converted
// apart, cached, upright and to scale, and every broken input a plain error
// that leaves nothing half-written in the cache.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <httplib.h>

#include <fstream>

#include "headless/kept_client.h"
#include "kicad_fixture.h"
#include "platform/process_state.h"
#include "platform/process.h"
#include "support.h"

namespace qv::test {
namespace {

using nlohmann::json;

// Each test converts into a cache folder of its own.
struct ConvertTest : ::testing::Test {
  TempDir home;
  ScopedEnv cache{"XDG_CACHE_HOME", (home.path / "cache").string()};
  fs::path cache_dir() const { return home.path / "cache" / "qorin-vistel"; }
#ifndef QV_WITH_OCCT
  void SetUp() override { GTEST_SKIP() << "a build without Open CASCADE converts nothing"; }
#endif
};

#ifndef QV_WITH_OCCT
TEST(ConvertWithoutOcct, EachCadFormatSaysWhatItNeeds) {
  TempDir home;
  for (const std::string name : {"part.step", "part.igs", "part.brep", "part.wrl"}) {
    write_text(home.path / name, "anything\n");
    const Finished run = run_program({"info", (home.path / name).string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("files need Open CASCADE (a build with QV_WITH_OCCT=ON)"), std::string::npos) << run.err;
  }
}
#endif

json info_json(const fs::path& file) {
  const Finished run = run_program({"info", "--json", file.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  return json::parse(run.out);
}

fs::path copy_as(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  return to;
}

std::string head_of(const fs::path& file, std::size_t bytes) {
  std::string text = read_text(file);
  text.resize(std::min(bytes, text.size()));
  return text;
}

// The SOIC-8 body is 4.9 mm long, 3.9 mm wide, 6 mm over its leads and
// 1.75 mm high: in metres, with the part's height along glTF's Y.
TEST_F(ConvertTest, SoicEightFromItsStepAndItsVrmlIsUprightToScaleNamedAndColoured) {
  struct Row {
    std::string extension, format, unit;
  };
  for (const Row& row : {Row{".step", "STEP", "mm"}, Row{".wrl", "VRML", "0.1 inch"}}) {
    SCOPED_TRACE(row.extension);
    QV_KICAD_MODEL_OR_SKIP(part, SOIC8 + row.extension);
    const json report = info_json(part);
    EXPECT_EQ(report["source"]["format"], row.format);
    EXPECT_EQ(report["source"]["unit"], row.unit);
    const json size = report["bounds"]["size"];
    EXPECT_NEAR(size[0].get<double>(), 0.006, 0.0001);
    EXPECT_NEAR(size[1].get<double>(), 0.00175, 0.0001);
    EXPECT_NEAR(size[2].get<double>(), 0.0049, 0.0001);
    EXPECT_NEAR(report["bounds"]["min"][1].get<double>(), 0.0, 0.0001) << "the part stands on the board plane";
    // Body, pins and the pin-1 mark keep their own colours; faces merged.
    EXPECT_GE(report["materials"].get<int>(), 3);
    EXPECT_LE(report["primitives"].get<int>(), 6);
    EXPECT_GT(report["triangles"].get<int>(), 500);
  }
}

TEST_F(ConvertTest, PartsAreNamedByTheirProductNeverByPlaceholders) {
  QV_KICAD_MODEL_OR_SKIP(part, SOIC8 + ".step");
  const Finished run = run_program({"info", "--json", part.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path glb = json::parse(run.out)["file"].get<std::string>();
  const std::string model = read_text(glb);
  EXPECT_NE(model.find("\"name\":\"SOIC_8_39x49mm_P127mm\""), std::string::npos);
  EXPECT_EQ(model.find("=>["), std::string::npos);
  EXPECT_NE(model.find("\"metallicFactor\":0"), std::string::npos) << "colour-only materials are not metal";
}

// A board as an ECAD tool exports it: an assembly of instances named by
// reference designator, each of a part product.
TEST_F(ConvertTest, ABoardKeepsItsAssemblyTreeAndItsReferenceDesignators) {
#ifndef QV_MAKE_BOARD_STEP
  GTEST_SKIP() << "a build without Open CASCADE has no board writer";
#else
  QV_KICAD_MODEL_OR_SKIP(soic, SOIC8 + ".step");
  QV_KICAD_MODEL_OR_SKIP(resistor, "Resistor_SMD.3dshapes/R_0805_2012Metric.step");
  const fs::path board = home.path / "board.step";
  const Result<ProcessOutcome> made = run_process(QV_MAKE_BOARD_STEP, {board.string(), "3", soic.string(), resistor.string()});
  ASSERT_TRUE(made && made.value().success()) << (made ? made.value().err : made.error());
  const json report = info_json(board);
  const std::string model = read_text(report["file"].get<std::string>());
  const std::uint32_t json_length = static_cast<unsigned char>(model[12]) | static_cast<unsigned char>(model[13]) << 8 |
                                    static_cast<unsigned char>(model[14]) << 16 | static_cast<unsigned char>(model[15]) << 24;
  const json gltf = json::parse(model.substr(20, json_length));
  std::vector<std::string> root_children;
  const json& root = gltf["nodes"][gltf["scenes"][0]["nodes"][0].get<int>()];
  EXPECT_EQ(root["name"], "BOARD");
  for (const json& child : root["children"]) root_children.push_back(gltf["nodes"][child.get<int>()]["name"]);
  EXPECT_EQ(root_children, (std::vector<std::string>{"PCB", "U1", "U2", "U3"}));
#endif
}

// The same board written as STEP, IGES and BREP: each to scale in metres,
// upright, with the format and unit it came in, colours where the format
// carries them.
TEST_F(ConvertTest, EachCadFormatGivesTheSameBoardWithItsOwnFacts) {
#ifndef QV_MAKE_BOARD_STEP
  GTEST_SKIP() << "a build without Open CASCADE has no board writer";
#else
  QV_KICAD_MODEL_OR_SKIP(soic, SOIC8 + ".step");
  struct Row {
    std::string extension, format, unit;
    bool coloured;
    std::vector<std::string> problems;
  };
  const std::vector<Row> rows = {
      {".step", "STEP", "mm", true, {}},
      {".igs", "IGES", "mm", true, {}},
      {".brep", "BREP", "", false, {"a BREP file names no unit: read as millimetres"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extension);
    const fs::path board = home.path / ("board" + row.extension);
    const Result<ProcessOutcome> made = run_process(QV_MAKE_BOARD_STEP, {board.string(), "2", soic.string()});
    ASSERT_TRUE(made && made.value().success()) << (made ? made.value().err : made.error());
    const json report = info_json(board);
    EXPECT_EQ(report["source"]["format"], row.format);
    EXPECT_EQ(report["source"]["unit"], row.unit);
    EXPECT_EQ(report["source"]["problems"], json(row.problems));
    // Two parts 12 mm apart on a 24 x 12 mm plate 1.6 mm thick; the part is 1.75 mm high.
    const json size = report["bounds"]["size"];
    EXPECT_NEAR(size[0].get<double>(), 0.024, 0.0001);
    EXPECT_NEAR(size[1].get<double>(), 0.00335, 0.0001);
    EXPECT_NEAR(size[2].get<double>(), 0.012, 0.0001);
    EXPECT_EQ(report["materials"].get<int>() >= 4, row.coloured) << report["materials"];
  }
#endif
}

TEST_F(ConvertTest, ASecondLookAtTheSameBytesIsServedFromTheCacheWithoutConverting) {
  QV_KICAD_MODEL_OR_SKIP(part, SOIC8 + ".step");
  const json first = info_json(part);
  EXPECT_FALSE(first["source"]["cached"].get<bool>());
  // A converter that would crash proves the second look never starts one.
  const fs::path copy = copy_as(part, home.path / "same-bytes.STEP");
  ScopedEnv broken("QV_TEST_CONVERTER", "crash");
  const json second = info_json(copy);
  EXPECT_TRUE(second["source"]["cached"].get<bool>());
  EXPECT_EQ(second["file"], first["file"]);
  EXPECT_EQ(entries(cache_dir()).size(), 2u) << "one model and its facts";
}

TEST_F(ConvertTest, BrokenFilesEndInAPlainErrorNamingTheFileAndLeaveTheCacheEmpty) {
  QV_KICAD_MODEL_OR_SKIP(step, SOIC8 + ".step");
  QV_KICAD_MODEL_OR_SKIP(vrml, SOIC8 + ".wrl");
  std::string mangled = read_text(step);
  for (std::size_t at; (at = mangled.find("ADVANCED_FACE")) != std::string::npos;) mangled.replace(at, 13, "ADVANCED_FACX");
  std::string random(4096, '\0');
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct Row {
    std::string name, bytes, cause;
  };
  const std::vector<Row> rows = {
      {"truncated.step", head_of(step, 100000), "cut short"},
      {"random.step", random, "not a STEP file"},
      {"mangled.step", mangled, "no shape that can be drawn"},
      {"truncated.wrl", head_of(vrml, 30000), "cut short or damaged"},
      {"empty.brep", "", "not a BREP file"},
      {"text.igs", "hello\n", "IGES"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = home.path / row.name;
    write_text(file, row.bytes);
    const Finished run = run_program({"info", file.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("info failed: convert " + file.string() + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(row.cause), std::string::npos) << run.err;
  }
  EXPECT_TRUE(entries(cache_dir()).empty());
}

TEST_F(ConvertTest, AConverterThatHangsCrashesOrLeaksIsStoppedAndSaidSo) {
  QV_KICAD_MODEL_OR_SKIP(part, SOIC8 + ".step");
  struct Row {
    std::string how, limit_name, limit, said;
  };
  std::vector<Row> rows = {
      {"hang", "QORIN_VISTEL_CONVERT_SECONDS", "1", "the conversion took longer than 1 s and was stopped"},
      {"crash", "QORIN_VISTEL_CONVERT_SECONDS", "60", "the converter crashed (Segmentation fault)"},
  };
#ifndef QV_UNDER_ASAN  // the address-space limit is off under the sanitizer
  rows.push_back({"leak", "QORIN_VISTEL_CONVERT_MEMORY_MB", "512", "ran out of memory (the limit is 512 MB)"});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    ScopedEnv misbehave("QV_TEST_CONVERTER", row.how);
    ScopedEnv limit(row.limit_name, row.limit);
    const fs::path file = copy_as(part, home.path / (row.how + ".step"));
    std::ofstream(file, std::ios::app) << "/* " << row.how << " */\n";  // bytes of its own: no cache hit
    const Finished run = run_program({"info", file.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("convert " + file.string() + ": " + row.said), std::string::npos) << run.err;
  }
  EXPECT_TRUE(entries(cache_dir()).empty());
}

TEST_F(ConvertTest, SnapshotAndViewRefuseABrokenFileWithTheirOwnStatus) {
  const fs::path file = home.path / "random.step";
  write_text(file, "not a model at all\n");
  ScopedEnv one_run("QORIN_VISTEL_KEEP_RENDERER", "0");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  const std::vector<Row> rows = {
      {{"snapshot", (home.path / "out.png").string(), file.string()}, 2, "snapshot failed: convert "},
      {{"view", "--no-tab", file.string()}, 4, "view failed: convert "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const Finished run = run_program(row.args);
    EXPECT_EQ(run.status, row.status);
    EXPECT_NE(run.err.find(row.said + file.string() + ": not a STEP file"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(home.path / "out.png"));
}

// A part at a URL with a query, as a presigned link gives it: downloaded into
// a folder of its own under the file's own name, converted, titled by the
// URL's last segment; a broken one refused by `view` naming the URL.
TEST_F(ConvertTest, AStepPartAtAUrlIsDownloadedAndConverted) {
  QV_KICAD_MODEL_OR_SKIP(part, SOIC8 + ".step");
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path.string());
  httplib::Server origin;
  const std::string step = read_text(part);
  origin.Get(".*", [&step](const httplib::Request& request, httplib::Response& reply) {
    reply.set_content(request.path.starts_with("/broken") ? std::string("not a model\n") : step, "model/step");
  });
  Serving serving(origin);
  const std::string base = "http://127.0.0.1:" + std::to_string(serving.port);
  {
    Viewer viewer({"view", base + "/parts/soic.step?token=s3cr3t", "--no-tab", "--port", "0"});
    ASSERT_GT(viewer.port(), 0) << viewer.err();
    EXPECT_TRUE(http(viewer.port(), "GET", "/model.glb").body.starts_with("glTF"));
    EXPECT_NE(http(viewer.port(), "GET", "/api/manifest").body.find(R"("title":"soic.step")"), std::string::npos);
    std::vector<fs::path> downloaded;
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp.path)) {
      if (entry.path().filename().string().starts_with("qorin-vistel-soic-")) downloaded.push_back(entry.path());
    }
    ASSERT_EQ(downloaded.size(), 1u) << "a folder of its own";
    EXPECT_EQ(read_text(downloaded[0] / "soic.step"), step);
    EXPECT_EQ(fs::status(downloaded[0]).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  const std::string broken = base + "/broken.step";
  const Finished run = run_program({"view", "--no-tab", broken});
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("view failed: convert " + broken + ": not a STEP file"), std::string::npos) << run.err;
  for (const fs::directory_entry& entry : fs::directory_iterator(tmp.path)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("qorin-vistel-broken-")) << entry.path() << " stayed";
  }
}

// A long conversion: `view` serves at once and tells the pages each step
// while the model is asked for and held until it is in; a detached preview's
// ready line comes once the model is there, as its promise is.
TEST_F(ConvertTest, ViewServesALongConversionAtOnceAndDetachedWaitsForTheModel) {
  QV_KICAD_MODEL_OR_SKIP(part, SOIC8 + ".step");
  ScopedEnv slow("QV_TEST_CONVERTER", "slow");  // each step lingers 1.5 s
  const fs::path file = copy_as(part, home.path / "slow.step");
  {
    Viewer viewer({"view", file.string(), "--no-tab", "--port", "0"});
    ASSERT_GT(viewer.port(), 0) << viewer.err();
    const json events = json::parse(http(viewer.port(), "GET", "/api/events").body);
    EXPECT_EQ(events["opening"], "converting");
    EXPECT_TRUE(events["conversion"]["text"].get<std::string>().starts_with("Converting slow.step: ")) << events;
    EXPECT_NE(http(viewer.port(), "GET", "/api/manifest").body.find(R"("converting":true)"), std::string::npos);
    const HttpResult model = http(viewer.port(), "GET", "/model.glb");
    EXPECT_EQ(model.status, 200);
    EXPECT_TRUE(model.body.starts_with("glTF"));
    EXPECT_FALSE(json::parse(http(viewer.port(), "GET", "/api/events").body).contains("opening"));
  }
  std::ofstream(file, std::ios::app) << "/* other bytes */\n";
  const Finished started = run_program({"view", file.string(), "--no-tab", "--port", "0", "--detach", "--json"});
  ASSERT_EQ(started.status, 0) << started.err;
  const json ready = json::parse(started.out);
  const int port = ready["port"].get<int>();
  EXPECT_FALSE(json::parse(http(port, "GET", "/api/events").body).contains("opening"));
  EXPECT_TRUE(http(port, "GET", "/model.glb").body.starts_with("glTF"));
  EXPECT_EQ(run_program({"stop", "--port", std::to_string(port)}).status, 0);
}

// An editor saving the file again while it converts: the converter reads it
// after it was hashed, so what it read is converted again, never stored
// under the first bytes' name, and the page is shown the file as it now is.
TEST_F(ConvertTest, AFileSavedAgainWhileItConvertsIsShownAsItNowIsAndNotCachedAsWhatItWas) {
  QV_KICAD_MODEL_OR_SKIP(soic8, SOIC8 + ".step");
  QV_KICAD_MODEL_OR_SKIP(soic16, "Package_SO.3dshapes/SOIC-16_3.9x9.9mm_P1.27mm.step");
  const fs::path gates = home.path / "steps";
  fs::create_directory(gates);
  ScopedEnv stepwise("QV_TEST_CONVERTER", "stepwise:" + gates.string());
  const fs::path file = copy_as(soic8, home.path / "part.step");
  Viewer viewer({"view", file.string(), "--no-tab", "--port", "0"});
  ASSERT_GT(viewer.port(), 0) << viewer.err();
  // The converter has reported its first step and waits before reading.
  const json converting = json::parse(http(viewer.port(), "GET", "/api/events").body);
  ASSERT_EQ(converting["conversion"]["text"], "Converting part.step: reading STEP…") << converting;
  copy_as(soic16, home.path / "next.step");
  fs::rename(home.path / "next.step", file);
  for (const char* step : {"reading STEP", "meshing", "writing"}) write_text(gates / step, "");
  const HttpResult model = http(viewer.port(), "GET", "/model.glb");  // held until it is in
  ASSERT_EQ(model.status, 200) << viewer.err();

  const json sixteen = info_json(copy_as(soic16, home.path / "sixteen.step"));
  EXPECT_TRUE(sixteen["source"]["cached"].get<bool>()) << "the preview stored the new bytes' model";
  EXPECT_EQ(model.body, read_text(sixteen["file"].get<std::string>()));
  const json eight = info_json(copy_as(soic8, home.path / "eight.step"));
  EXPECT_FALSE(eight["source"]["cached"].get<bool>()) << "nothing was stored under the first bytes' name";
}

// A picture of a STEP part takes the road of any .glb: the file's name in the
// line, a PNG of the asked size.
TEST_F(ConvertTest, SnapshotDrawsAStepPart) {
  QV_KICAD_MODEL_OR_SKIP(part, SOIC8 + ".step");
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no /usr/bin/chromium to draw with";
  ScopedEnv one_run("QORIN_VISTEL_KEEP_RENDERER", "0");
  const fs::path out = home.path / "part.png";
  const Finished run = run_program({"snapshot", "--width", "320", "--height", "200", out.string(), part.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("(320x200"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(part.string()), std::string::npos) << run.out;
  EXPECT_TRUE(read_text(out).starts_with("\x89PNG"));
}

// The snapshot road a user takes by default: the kept renderer, which sees a
// new version of the file and draws the .glb of its bytes, not the last one.
TEST_F(ConvertTest, TheKeptRendererDrawsANewVersionOfAStepFileAsItsNewModel) {
  QV_KICAD_MODEL_OR_SKIP(soic8, SOIC8 + ".step");
  QV_KICAD_MODEL_OR_SKIP(soic16, "Package_SO.3dshapes/SOIC-16_3.9x9.9mm_P1.27mm.step");
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no /usr/bin/chromium to draw with";
  const fs::path runtime = home.path / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.string());
  ScopedEnv keep("QORIN_VISTEL_KEEP_RENDERER", "60");
  const fs::path file = copy_as(soic8, home.path / "part.step");
  const auto picture = [&](const std::string& name) {
    const Finished run = run_program({"snapshot", "--width", "240", "--height", "160", (home.path / name).string(), file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return read_text(home.path / name);
  };
  const std::string eight = picture("eight.png");
  copy_as(soic16, home.path / "next.step");
  fs::rename(home.path / "next.step", file);
  const std::string sixteen = picture("sixteen.png");
  EXPECT_NE(eight, sixteen);
  if (const std::optional<pid_t> pid = ask_kept_renderer_to_stop()) {
    EXPECT_TRUE(eventually([&] { return has_ended(*pid); }, [](bool gone) { return gone; }));
  }
}

// The preview serves the .glb made of the file, titled by the file; a new
// version of the file is converted again before the page hears of it.
TEST_F(ConvertTest, ViewServesTheConvertedModelAndConvertsAgainOnChange) {
  QV_KICAD_MODEL_OR_SKIP(soic8, SOIC8 + ".step");
  QV_KICAD_MODEL_OR_SKIP(soic16, "Package_SO.3dshapes/SOIC-16_3.9x9.9mm_P1.27mm.step");
  const fs::path file = copy_as(soic8, home.path / "part.step");
  Viewer viewer({"view", file.string(), "--no-tab"});
  const HttpResult first = http(viewer.port(), "GET", "/model.glb");
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.body.starts_with("glTF"));
  EXPECT_NE(http(viewer.port(), "GET", "/").body.find("part.step"), std::string::npos) << "the title names the source";
  // Commands find the preview by the file the user named.
  const Finished parts = run_program({"parts", "--file", file.string()});
  EXPECT_EQ(parts.status, 0) << parts.err;
  EXPECT_NE(parts.out.find("SOIC_8_39x49mm_P127mm"), std::string::npos) << parts.out;
  const std::uint64_t revision = json::parse(http(viewer.port(), "GET", "/api/events").body)["revision"];

  const fs::path next = home.path / "next.step";
  copy_as(soic16, next);
  fs::rename(next, file);
  // Each ask is held until there is news (15 s at most): the revision moves
  // once the new model is in place.
  std::uint64_t now = revision;
  for (int ask = 0; ask < 4 && now == revision; ++ask) {
    now = json::parse(http(viewer.port(), "GET", "/api/events?wait=" + std::to_string(revision)).body)["revision"];
  }
  ASSERT_NE(now, revision) << viewer.err();
  const HttpResult second = http(viewer.port(), "GET", "/model.glb");
  EXPECT_TRUE(second.body.starts_with("glTF"));
  EXPECT_NE(second.body, first.body);
}

// A new version that cannot be converted leaves the last good model shown,
// and the pages are told why in plain words until a good one comes.
TEST_F(ConvertTest, ABrokenNewVersionIsToldToThePagesAndTheLastGoodModelStays) {
  QV_KICAD_MODEL_OR_SKIP(soic8, SOIC8 + ".step");
  const fs::path file = copy_as(soic8, home.path / "part.step");
  Viewer viewer({"view", file.string(), "--no-tab"});
  const std::string model = http(viewer.port(), "GET", "/model.glb").body;
  const std::uint64_t revision = json::parse(http(viewer.port(), "GET", "/api/events").body)["revision"];
  // Each ask is held until there is news: a conversion note heard of after
  // `seq`; asked until the note holds `wanted` (or, for "", is cleared).
  const auto next_note = [&](std::uint64_t seq, const std::string& wanted) {
    json events;
    for (int ask = 0; ask < 20; ++ask) {
      events = json::parse(http(viewer.port(), "GET", "/api/events?wait=" + std::to_string(revision) +
                                                          "&conversion=" + std::to_string(seq)).body);
      if (!events.contains("conversion")) continue;
      seq = events["conversion"]["seq"].get<std::uint64_t>();
      const std::string text = events["conversion"]["text"];
      if (wanted.empty() ? text.empty() : text.find(wanted) != std::string::npos) break;
    }
    return events;
  };
  write_text(home.path / "next.step", "ISO-10303-21;\nnot the rest\n");
  fs::rename(home.path / "next.step", file);
  const json broken = next_note(0, "is not shown");
  EXPECT_EQ(broken["conversion"]["text"],
            "The new version of part.step is not shown: convert " + file.string() +
                ": the STEP file is cut short (it does not end with END-ISO-10303-21)");
  EXPECT_EQ(broken["revision"], revision);
  EXPECT_EQ(http(viewer.port(), "GET", "/model.glb").body, model);

  copy_as(soic8, home.path / "next.step");
  fs::rename(home.path / "next.step", file);
  const json mended = next_note(broken["conversion"]["seq"], "");
  EXPECT_EQ(mended["conversion"]["text"], "");
}

}  // namespace
}  // namespace qv::test
