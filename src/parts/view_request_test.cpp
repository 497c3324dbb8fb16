/*
 * Checks the request bodies, the refusals and the closing messages of the part-view commands.
 * Small builders make the arguments, and each test walks a table of cases. Nothing is sent
 * anywhere: replies are JSON written out in the test, so the functions are tried on their own.
 */
#include "parts/view_request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qv {
namespace {

using nlohmann::json;

// Fills in the command and names and leaves the other fields at their defaults; the builders below
// start from it.
PartViewArgs args(std::string command, std::vector<std::string> names = {}) {
  PartViewArgs a;
  a.command = std::move(command);
  a.names = std::move(names);
  return a;
}

// The fraction stays text, as typed, so that cases can pass malformed numbers; nullopt leaves "at"
// out of the body.
PartViewArgs section(std::string axis, std::optional<std::string> at, bool flip) {
  PartViewArgs a = args("section");
  a.axis = std::move(axis);
  a.at = std::move(at);
  a.flip = flip;
  return a;
}

// Sets only the coordinate, so these bodies carry "atMm" and no "at".
PartViewArgs section_mm(std::string axis, std::string at_mm) {
  PartViewArgs a = args("section");
  a.axis = std::move(axis);
  a.at_mm = std::move(at_mm);
  return a;
}

PartViewArgs show_all() {
  PartViewArgs a = args("show");
  a.all = true;
  return a;
}

TEST(ViewCommand, sends_one_body_a_command_as_the_preview_reads_it) {
  // The pairs hold the arguments and the body expected. Among them are a name with a quote and a
  // line break, which must come back whole from the escaping, a byte that is not UTF-8, and the
  // two commands for which no names is a valid request.
  const std::pair<PartViewArgs, const char*> cases[] = {
      {args("hide", {"R1", "C 3"}), R"({"action":"hide","names":["R1","C 3"]})"},
      {args("show", {"a\"b\nc"}), R"({"action":"show","names":["a\"b\nc"]})"},
      {args("isolate", {"U1"}), R"({"action":"isolate","names":["U1"]})"},
      {args("isolate"), R"({"action":"isolate","names":[]})"},
      {show_all(), R"({"action":"show-all"})"},
      {section("z", "0.5", false), R"({"action":"section","at":0.5,"axis":"z","flip":false})"},
      {section("x", "1", true), R"({"action":"section","at":1.0,"axis":"x","flip":true})"},
      {section("y", std::nullopt, false), R"({"action":"section","axis":"y","flip":false})"},
      {section("off", std::nullopt, false), R"({"action":"section","axis":"off","flip":false})"},
      {section_mm("z", "-1.25"), R"({"action":"section","atMm":-1.25,"axis":"z","flip":false})"},
      {args("hide", {"\xff"}), R"({"action":"hide","names":["\uFFFD"]})"},
      {args("select", {"R1"}), R"({"action":"select","name":"R1"})"},
      {args("select"), R"({"action":"select","name":null})"},
  };
  for (const auto& [a, body] : cases) {
    const Result<std::string> made = view_request_body(a);
    // Stops the test on a refusal, because value() is read next; the error text is evaluated only
    // when the assertion fails.
    ASSERT_TRUE(made) << body << ": " << made.error();
    // Both sides are parsed before comparing, so key order, spacing and the way a character is
    // escaped do not matter.
    EXPECT_EQ(json::parse(made.value()), json::parse(body)) << body;
  }
}

TEST(ViewCommand, refuses_arguments_that_make_no_request) {
  PartViewArgs both = show_all();
  // Names beside --all, which must be refused rather than have one of the two win.
  both.names = {"R1"};
  // A null message marks a case that must be accepted. It is there for "-0", which parses to
  // negative zero and passes the >= 0 test, while "-0.01" just below it does not.
  const std::pair<PartViewArgs, const char*> cases[] = {
      {section("z", "1.5", false), "\"at\" must be a number from 0 to 1 (got '1.5')"},
      {section("z", "-0", false), nullptr},
      {section("z", "-0.01", false), "\"at\" must be a number from 0 to 1 (got '-0.01')"},
      {section("z", "half", false), "\"at\" must be a number from 0 to 1 (got 'half')"},
      {section("z", "0.5x", false), "\"at\" must be a number from 0 to 1 (got '0.5x')"},
      {section("z", "", false), "\"at\" must be a number from 0 to 1 (got '')"},
      {section("z", "nan", false), "\"at\" must be a number from 0 to 1 (got 'nan')"},
      {section_mm("z", "1.25mm"), "\"at-mm\" must be a number of millimetres (got '1.25mm')"},
      {section_mm("z", "inf"), "\"at-mm\" must be a number of millimetres (got 'inf')"},
      {args("hide"), "hide needs the names of parts (`qorin-vistel parts` lists them)"},
      {args("show"), "show needs the names of parts (`qorin-vistel parts` lists them), or --all"},
      {both, "show takes part names or --all, not both"},
      {args("select", {"R1", "R2"}), "select takes one part name, or none to clear the selection"},
  };
  for (const auto& [a, error] : cases) {
    const Result<std::string> made = view_request_body(a);
    // Accepted cases end here, as they have no error to compare.
    if (error == nullptr) {
      EXPECT_TRUE(made) << a.at.value_or("");
      continue;
    }
    ASSERT_FALSE(made) << error;
    EXPECT_EQ(made.error(), error);
  }
}

TEST(ViewCommand, says_what_was_done_in_words) {
  const json sectioned = json::parse(R"({"ok":true,"seq":3,"view":{"section":{"axis":"z","at":0.25,"flip":true}}})");
  // Carries both positions, 0.5 and 1.25 mm, to show that the millimetres are the ones told.
  const json exact = json::parse(R"({"ok":true,"seq":5,"view":{"section":{"axis":"z","at":0.5,"atMm":1.25,"flip":false}}})");
  // The axis is off but "at" and "flip" are still set; neither may show in the message.
  const json ended = json::parse(R"({"ok":true,"seq":4,"view":{"section":{"axis":"off","at":0.25,"flip":true}}})");
  // The messages are made while the table is built. Commands other than section get an empty
  // object, since their wording comes from the arguments alone.
  const std::pair<std::string, std::string> cases[] = {
      {view_done_message(args("hide", {"R1", "C3"}), json::object()), R"(hidden "R1", "C3")"},
      {view_done_message(args("show", {"R1"}), json::object()), R"(shown "R1")"},
      {view_done_message(args("isolate", {"U1"}), json::object()), R"(isolated "U1": only it shows)"},
      {view_done_message(args("isolate", {"U1", "J2"}), json::object()), R"(isolated "U1", "J2": only these show)"},
      {view_done_message(args("isolate"), json::object()), "isolation ended: every part not hidden shows"},
      {view_done_message(show_all(), json::object()), "every part shown: nothing hidden, nothing isolated"},
      {view_done_message(args("select", {"R1"}), json::object()), R"(selected "R1")"},
      {view_done_message(args("select"), json::object()), "selection cleared"},
      {view_done_message(section("z", "0.25", true), sectioned),
       "section across z at 0.25 of what is shown, keeping what lies above"},
      {view_done_message(section("off", std::nullopt, false), ended), "section off"},
      {view_done_message(section_mm("z", "1.25"), exact), "section across z at z = 1.25 mm, keeping what lies below"},
  };
  for (const auto& [said, expected] : cases) EXPECT_EQ(said, expected);
}

}  // namespace
}  // namespace qv
