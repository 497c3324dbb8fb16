#include "parts/view_change.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qv {
namespace {

constexpr const char* NOT_AN_ACTION =
    "expected a JSON object with \"action\": hide, show, show-all, isolate, select or section";
constexpr const char* NOT_NAMES = "\"names\" must be a list of part names";
constexpr const char* NOT_AN_AXIS = "\"axis\" must be off, x, y or z";
constexpr const char* NOT_A_FRACTION = "\"at\" must be a number from 0 to 1";

struct RefusalCase {
  std::string body;
  std::string error;
};

TEST(ViewChange, refuses_every_body_it_cannot_carry_out_with_the_reason) {
  const RefusalCase cases[] = {
      {"", NOT_AN_ACTION},
      {"hide R1", NOT_AN_ACTION},
      {R"(["hide"])", NOT_AN_ACTION},
      {R"("hide")", NOT_AN_ACTION},
      {R"({})", NOT_AN_ACTION},
      {R"({"action":"Hide","names":["R1"]})", NOT_AN_ACTION},
      {R"({"action":"explode"})", NOT_AN_ACTION},
      {R"({"action":7})", NOT_AN_ACTION},
      {R"({"action":"hide","names":["R1"]} trailing)", NOT_AN_ACTION},
      {"{\"action\":\"hide\",\"names\":[\"\xff\"]}", NOT_AN_ACTION},
      {std::string(100000, '[') + std::string(100000, ']'), NOT_AN_ACTION},
      {R"({"action":"hide"})", NOT_NAMES},
      {R"({"action":"show","names":"R1"})", NOT_NAMES},
      {R"({"action":"isolate","names":["R1",2]})", NOT_NAMES},
      {R"({"action":"hide","names":[null]})", NOT_NAMES},
      {R"({"action":"select"})", "\"name\" must be a part name or null"},
      {R"({"action":"select","name":["U1"]})", "\"name\" must be a part name or null"},
      {R"({"action":"section"})", NOT_AN_AXIS},
      {R"({"action":"section","axis":"Z"})", NOT_AN_AXIS},
      {R"({"action":"section","axis":"w","at":0.5})", NOT_AN_AXIS},
      {R"({"action":"section","axis":null})", NOT_AN_AXIS},
      {R"({"action":"section","axis":"z","at":1.0001})", NOT_A_FRACTION},
      {R"({"action":"section","axis":"z","at":-0.1})", NOT_A_FRACTION},
      {R"({"action":"section","axis":"z","at":"0.5"})", NOT_A_FRACTION},
      {R"({"action":"section","axis":"z","at":null})", NOT_A_FRACTION},
      {R"({"action":"section","axis":"z","at":1e400})", NOT_AN_ACTION},
      {R"({"action":"section","axis":"z","flip":"yes"})", "\"flip\" must be true or false"},
      {R"({"action":"section","axis":"z","atMm":"1.25"})", "\"atMm\" must be a number of millimetres"},
      {R"({"action":"section","axis":"z","atMm":1e13})", "\"atMm\" must be a number of millimetres"},
      {R"({"action":"section","axis":"z","at":0.5,"atMm":1.25})",
       "give \"at\" (a fraction) or \"atMm\" (millimetres), not both"},
  };
  for (const RefusalCase& c : cases) {
    const Result<ViewChange> change = parse_view_change(c.body);
    ASSERT_FALSE(change) << c.body.substr(0, 80);
    EXPECT_EQ(change.error(), c.error) << c.body.substr(0, 80);
  }
}

struct ApplyCase {
  const char* what;
  std::vector<std::string> bodies;  // applied in turn to the start view
  const char* view;
};

TEST(ViewChange, each_action_changes_what_it_names_and_nothing_else) {
  const ApplyCase cases[] = {
      {"hide adds, once each, in order",
       {R"({"action":"hide","names":["R1","C3"]})", R"({"action":"hide","names":["C3","U1","U1"]})"},
       R"({"hidden":["R1","C3","U1"],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})"},
      {"show removes only what it names",
       {R"({"action":"hide","names":["R1","C3"]})", R"({"action":"show","names":["R1","J9"]})"},
       R"({"hidden":["C3"],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})"},
      {"isolate replaces, an empty list ends it",
       {R"({"action":"isolate","names":["U1","R1"]})", R"({"action":"isolate","names":["J2"]})"},
       R"({"hidden":[],"isolated":["J2"],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})"},
      {"isolate [] ends isolation",
       {R"({"action":"isolate","names":["U1"]})", R"({"action":"isolate","names":[]})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})"},
      {"show-all empties hidden and isolated, keeps the rest",
       {R"({"action":"hide","names":["R1"]})", R"({"action":"isolate","names":["U1"]})",
        R"({"action":"select","name":"U1"})", R"({"action":"section","axis":"x"})", R"({"action":"show-all"})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.5,"axis":"x","flip":false},"selected":"U1"})"},
      {"select sets, null clears",
       {R"({"action":"select","name":"U1"})", R"({"action":"select","name":null})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null})"},
      {"section keeps at and flip left out, off keeps them too",
       {R"({"action":"section","axis":"z","at":0.25,"flip":true})", R"({"action":"section","axis":"y"})",
        R"({"action":"section","axis":"off"})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.25,"axis":"off","flip":true},"selected":null})"},
      {"a coordinate in millimetres, negative too, is kept beside the fraction",
       {R"({"action":"section","axis":"z","at":0.25})", R"({"action":"section","axis":"z","atMm":-1.25})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.25,"atMm":-1.25,"axis":"z","flip":false},"selected":null})"},
      {"a fraction given afterwards replaces the coordinate",
       {R"({"action":"section","axis":"z","atMm":1.25})", R"({"action":"section","axis":"z","at":0.75})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.75,"axis":"z","flip":false},"selected":null})"},
      {"a coordinate stays with its axis: flipping and ending the cut keep it",
       {R"({"action":"section","axis":"z","atMm":1.25})", R"({"action":"section","axis":"z","flip":true})",
        R"({"action":"section","axis":"off"})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.5,"atMm":1.25,"axis":"off","flip":true},"selected":null})"},
      {"another axis without a place drops the coordinate",
       {R"({"action":"section","axis":"z","atMm":1.25})", R"({"action":"section","axis":"x"})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.5,"axis":"x","flip":false},"selected":null})"},
      {"section ends at 0 and 1 are fractions too",
       {R"({"action":"section","axis":"x","at":1})", R"({"action":"section","axis":"x","at":0,"flip":false})"},
       R"({"hidden":[],"isolated":[],"section":{"at":0.0,"axis":"x","flip":false},"selected":null})"},
  };
  for (const ApplyCase& c : cases) {
    ViewState view;
    for (const std::string& body : c.bodies) {
      const Result<ViewChange> change = parse_view_change(body);
      ASSERT_TRUE(change) << c.what << ": " << body << ": " << change.error();
      apply_view_change(change.value(), view);
    }
    EXPECT_EQ(view_json(view), nlohmann::json::parse(c.view)) << c.what;
  }
}

TEST(ViewChange, logs_one_line_with_names_that_hold_control_characters_quoted) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"action":"hide","names":["R1","C3"]})", "[view] hide R1, C3\n"},
      {R"({"action":"show","names":["a\nb","say \"x\""]})", "[view] show \"a\\nb\", say \"x\"\n"},
      {R"({"action":"isolate","names":[]})", "[view] isolate (none)\n"},
      {R"({"action":"show-all"})", "[view] show-all\n"},
      {R"({"action":"select","name":"U1"})", "[view] select U1\n"},
      {R"({"action":"select","name":null})", "[view] select (none)\n"},
      {R"({"action":"section","axis":"z","at":0.5,"flip":true})", "[view] section z at 0.5 flipped\n"},
      {R"({"action":"section","axis":"off"})", "[view] section off\n"},
      {R"({"action":"section","axis":"z","atMm":1.25})", "[view] section z at 1.25 mm\n"},
  };
  for (const auto& [body, line] : cases) EXPECT_EQ(view_log_line(parse_view_change(body).value()), line) << body;
}

}  // namespace
}  // namespace qv
