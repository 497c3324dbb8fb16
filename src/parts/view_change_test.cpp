/*
 * Tests the three stages of a view change: refusing bad bodies, applying good ones and logging
 * them. Each test starts from JSON text and goes through parse_view_change, so the later stages
 * see only changes the parser lets through. Refusals and log lines are tables in the code, while
 * the expected view states are read from a JSON file at run time.
 */
#include "parts/view_change.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

namespace qv {
namespace {

// The messages are written out again, so a change of wording in the parser fails here until both
// agree.
constexpr const char* NOT_AN_ACTION =
    "expected a JSON object with \"action\": hide, show, show-all, isolate, select or section";
constexpr const char* NOT_NAMES = "\"names\" must be a list of part names";
constexpr const char* NOT_AN_AXIS = "\"axis\" must be off, x, y or z";
constexpr const char* NOT_A_FRACTION = "\"at\" must be a number from 0 to 1";

struct RefusalCase {
  std::string body;
  std::string error;
};

// Beyond wrong types, the table pins down the order of checks: axis "w" with a valid "at" is
// refused for its axis. 1e400 overflows a double, so the parse itself fails and the answer is the
// general refusal, not the one about fractions. The 100,000 nested brackets are valid JSON but an
// array. The \xff body is an ordinary literal because a raw string would not turn the escape into
// a byte.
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
    // Stops here if a body is accepted, as there would be no error to read. The cut to 80
    // characters keeps the bracket case from flooding the output.
    ASSERT_FALSE(change) << c.body.substr(0, 80);
    EXPECT_EQ(change.error(), c.error) << c.body.substr(0, 80);
  }
}

// The cases live in protocol/view_changes.json, which the page's test
// (web/test/view-changes.test.mjs) runs through its own copy of the change.
TEST(ViewChange, each_action_changes_what_it_names_and_nothing_else) {
  // QV_SOURCE_DIR has to be defined by the build; the path does not depend on the working
  // directory if it is absolute.
  std::ifstream file(std::string(QV_SOURCE_DIR) + "/protocol/view_changes.json");
  ASSERT_TRUE(file) << "protocol/view_changes.json";
  const nlohmann::json cases = nlohmann::json::parse(file);
  // An empty list would otherwise pass without testing anything.
  ASSERT_FALSE(cases.empty());
  for (const nlohmann::json& c : cases) {
    const std::string what = c.at("what");
    // A fresh state for each case, then its changes in order on that one state, so a case can show
    // how a later change builds on an earlier one.
    ViewState view;
    for (const nlohmann::json& body : c.at("changes")) {
      const Result<ViewChange> change = parse_view_change(body.dump());
      ASSERT_TRUE(change) << what << ": " << body.dump() << ": " << change.error();
      apply_view_change(change.value(), view);
    }
    // Compares the whole state as JSON, so a field changed by accident fails as well.
    EXPECT_EQ(view_json(view), c.at("view")) << what;
  }
}

// Only control characters bring quoting: "a\nb" is written as a JSON string, while the name with
// plain quotes in it is printed untouched. An empty list and a null selection both read "(none)".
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
  // value() is taken without a check, so each body in the table must be one the parser accepts.
  for (const auto& [body, line] : cases) EXPECT_EQ(view_log_line(parse_view_change(body).value()), line) << body;
}

}  // namespace
}  // namespace qv
