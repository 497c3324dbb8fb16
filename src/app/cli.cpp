/*
 * Declares every subcommand and option of the program with CLI11 and turns argv into one filled
 * argument struct or an exit status. build_command_tree makes a CommandTree on the heap, and the
 * add_ functions bind each option to a field of that tree, so parsing writes straight into it.
 * parse_command_line first turns away an empty line, an unknown first word and flags given a
 * value. It then lets CLI11 parse, answers `help` itself, and has selected copy out the struct of
 * the chosen subcommand. Options that exclude others name them by text, so the order in which a
 * subcommand adds its options matters.
 */
#include "app/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

#include "convert/formats.h"
#include "protocol.h"
#include "skill/skill_source.h"

namespace qv {
namespace {

constexpr const char* ABOUT =
    "Generic 3D model viewer for the Qorin ecosystem — drop a GLB in, get a brand-compliant "
    "Corvane webview tab. CLI + mini web app.";

// The preview ports as the texts spell them, with a dash or a hyphen.
const std::string PORTS_DASHED(PREVIEW_PORTS_DASHED);
// A std::string rather than a literal, so that the help texts below can join it with + to string
// literals on either side.
const std::string PORTS(PREVIEW_PORTS);

// "`axes`, `ground`, ...": the names quoted, in the toolbar's order.
std::string toggle_names_text() {
  std::string text;
  // text is empty only before the first item, so that one gets just the opening quote and each
  // later one gets a comma and a space before it.
  for (const ToggleDefault& item : TOGGLE_DEFAULTS) text += (text.empty() ? "`" : ", `") + std::string(item.name) + "`";
  return text;
}

// "iso, top, ...".
std::string camera_views_text() {
  std::string text;
  for (const char* view : CAMERA_VIEWS) text += (text.empty() ? "" : ", ") + std::string(view);
  return text;
}

// CLI11's own integer reading accepts hex, octal and binary prefixes; the
// port is plain decimal.
void add_port(CLI::App& sub, std::uint16_t& port, const std::string& help) {
  // The option is read as a string and handed to parse_port, which keeps CLI11's number conversion
  // out of it. The lambda refers to the field that port stands for, not to the parameter itself,
  // so it stays usable after this function returns, as long as the tree lives. default_str only
  // changes what the help shows: without --port the callback does not run and the field keeps its
  // initial value.
  sub.add_option_function<std::string>(
         "--port",
         [&port](const std::string& text) {
           const auto value = parse_port(text);
           // ValidationError is a CLI::ParseError, so throwing it from the callback ends in the
           // last catch of parse_command_line: message printed, status 2.
           if (!value) throw CLI::ValidationError("--port", "'" + text + "' is not a port (0-65535)");
           port = *value;
         },
         help)
      ->type_name("PORT")
      ->default_str("0");
}

// --file reaches the preview of a file when several run; --port names one directly.
void add_file(CLI::App& sub, std::optional<std::string>& file) {
  // Call add_port on the same subcommand first: excludes looks "--port" up at once and throws
  // while the tree is being built if it is not there yet. The exclusion works both ways, so a
  // command line never delivers both a file and a port.
  sub.add_option_function<std::string>(
         "--file", [&file](const std::string& path) { file = path; },
         "The preview showing this file (or URL), found on " + PORTS_DASHED + ", rather than the one on the "
         "lowest port")
      ->type_name("FILE")
      ->excludes("--port");
}

void add_view(CLI::App& app, ViewArgs& args) {
  auto* sub = app.add_subcommand("view", "Open a GLB or SVG in a Corvane webview tab");
  // The source is taken as plain text; whether it names a file or a URL, and whether that can be
  // opened, is not checked while parsing.
  sub->add_option("source", args.source,
                  "Either a local file path or an https:// URL to a `.glb`; " + converted_formats_text() +
                      " files are shown as the .glb made of them")
      ->type_name("SOURCE")
      ->required();
  // The callback runs only when --title is given, so args.title tells a title that was left out
  // from one given as an empty string.
  sub->add_option_function<std::string>(
         "--title", [&args](const std::string& title) { args.title = title; },
         "Optional title for the Corvane tab. Defaults to the file name")
      ->type_name("TITLE");
  add_port(*sub, args.port, "Port for the local preview HTTP server. 0 = auto-pick a free port");
  sub->add_flag("--no-tab", args.no_tab,
                "Skip opening the Corvane webview tab (still prints the proxy URL)");
  sub->add_flag("--kicad", args.kicad,
                "Treat the GLB as KiCad-pre-oriented (no Y-up→Z-up rotation applied). Set this "
                "when displaying KiCad-exported GLBs whose root is already Z-up by KiCad "
                "convention. Default = apply the canonical rotation");
  sub->add_flag("--detach", args.detach,
                "Print the ready line, then keep serving in the background and return (stop it with "
                "`qorin-vistel stop`)");
  sub->add_flag("--json", args.json, "Print the ready line as one JSON object: file, pid, port, url");
  sub->footer(
      "A local file is watched while the preview runs: written again or renamed over, it shows on "
      "every open page within about a second, with the camera, zoom and toolbar kept.\n"
      "Without --port the preview takes the first free port of " + PORTS + ", where `list`, `stop`, "
      "`toggle` and `snapshot` look for it. A detached preview writes its later messages nowhere.");
}

void add_toggle(CLI::App& app, ToggleArgs& args) {
  auto* sub = app.add_subcommand(
      "toggle",
      "Drive a running viewer's toolbar state via HTTP. Example: `qorin-vistel toggle axes off "
      "--port 8783`");
  sub->add_option("name", args.name,
                  "Toolbar item to toggle: " + toggle_names_text())
      ->type_name("NAME")
      ->required();
  sub->add_option("on", args.on, "`on` / `off` (or `true` / `false`)")->type_name("ON")->required();
  add_port(*sub, args.port,
           "Port the running viewer is listening on. Defaults to scanning " + PORTS_DASHED + " for a vistel "
           "/api/state response");
  // Has to follow add_port, whose option it excludes.
  add_file(*sub, args.file);
}

// One view, or (for a SOURCE) several joined by commas.
CLI::Validator snapshot_views() {
  // A CLI11 validator answers with an empty string for valid input and with the error text
  // otherwise. The text comes in by reference and could be rewritten, but is left as typed, so the
  // list still has to be split by whoever uses it. The empty last argument is the validator's
  // description, which keeps the help from adding anything after VIEWS.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::size_t start = 0;
        // For "top,front" the first pass finds the comma at 3 and checks "top", then start becomes
        // 4. The second pass finds no comma and checks "front", then ends. An empty piece, as
        // after the comma in "top,", is looked up like any other name rather than skipped, and a
        // view named twice passes.
        while (true) {
          const std::size_t comma = text.find(',', start);
          // With no comma left, comma is npos and the count is huge; substr cuts it to what
          // remains, so the last piece needs no case of its own.
          const std::string view = text.substr(start, comma - start);
          // view is a std::string, so the comparison is by characters and not by pointer, even for
          // table entries that are C strings.
          if (std::find(CAMERA_VIEWS.begin(), CAMERA_VIEWS.end(), view) == CAMERA_VIEWS.end()) {
            return "'" + view + "' is not a view (" + camera_views_text() + ")";
          }
          if (comma == std::string::npos) return "";
          start = comma + 1;
        }
      },
      "");
}

void add_snapshot(CLI::App& app, SnapshotArgs& args) {
  auto* sub = app.add_subcommand(
      "snapshot",
      "Write a PNG of what a running preview shows, or of a file: `qorin-vistel snapshot out.png "
      "board.glb --view top`");
  // CLI11 fills positionals in the order they are added, so out must be added before source: with
  // one word on the command line it is the picture to write, and only a second word is the model
  // to draw.
  sub->add_option("out", args.out, "PNG file to write, as `>` would (`-`: standard output)")
      ->type_name("OUT")
      ->required();
  sub->add_option_function<std::string>(
         "source", [&args](const std::string& source) { args.source = source; },
         "A .glb or .svg file (or an http(s) URL of a .glb) to draw in a headless browser, with no "
         "preview open; " + converted_formats_text() + " files are drawn as the .glb made of them")
      ->type_name("SOURCE");
  add_port(*sub, args.port,
           "Port the running viewer is listening on. Defaults to scanning " + PORTS_DASHED + " as `toggle` "
           "does");
  add_file(*sub, args.file);
  // The check accepts several views whether or not a SOURCE was given. The words "with a SOURCE"
  // here and in the options below are help text only: the parser does not tie these options to the
  // source positional.
  sub->add_option("--view", args.view,
                  "Camera view of the picture (3D models): " + camera_views_text() +
                      "; with a SOURCE several, joined by commas")
      ->type_name("VIEWS")
      ->check(snapshot_views());
  // Must come after --view, since excludes needs that option to exist. The sheet fixes its own
  // four views, so asking for others as well is a usage error.
  sub->add_flag("--sheet", args.sheet,
                "One picture of the iso, top, front and right views, a labelled quadrant each (3D "
                "models)")
      ->excludes("--view");
  // Range includes both ends and looks at one side at a time. The limit on the product of both
  // sides that the footer names is not part of this check.
  sub->add_option("--width", args.width, "Picture width in pixels")
      ->type_name("W")
      ->check(CLI::Range(1, MAX_PICTURE_SIDE));
  sub->add_option("--height", args.height, "Picture height in pixels")
      ->type_name("H")
      ->check(CLI::Range(1, MAX_PICTURE_SIDE));
  sub->add_flag("--json", args.json,
                "Print one JSON object instead of the OK lines: {\"pictures\":[{bytes, height, path, view, "
                "width}], \"renderer\"}");
  // The delimiter splits one word into names, and allow_extra_args(false) stops the option after
  // that word. Otherwise a list option would go on taking the words behind it: in `snapshot
  // --isolate U1,R2 out.png` the names are U1 and R2, and out.png stays free for the OUT
  // positional.
  sub->add_option("--isolate", args.isolate,
                  "With a SOURCE: show only these parts (and what lies under them), names joined by commas")
      ->type_name("NAMES")
      ->delimiter(',')
      ->allow_extra_args(false);
  sub->add_option("--hide", args.hide, "With a SOURCE: leave these parts out, names joined by commas")
      ->type_name("NAMES")
      ->delimiter(',')
      ->allow_extra_args(false);
  // Kept as the text the user typed; the AXIS:AT[:flip] form is not checked during parsing, so a
  // malformed section still gets through this stage.
  sub->add_option_function<std::string>(
         "--section", [&args](const std::string& text) { args.section = text; },
         "With a SOURCE: cut the model as `section` does: AXIS:AT[:flip] (z:0.5 keeps the lower half)")
      ->type_name("AXIS:AT[:flip]");
  // IsMember lets only the two words through, and without the option the field keeps its initial
  // value, so "not given" need not be the same as "on".
  sub->add_option_function<std::string>(
         "--ground", [&args](const std::string& on) { args.ground = on; },
         "With a SOURCE: the ground and its shadow, on (the default) or off")
      ->type_name("on|off")
      ->check(CLI::IsMember({"on", "off"}));
  sub->add_flag("--kicad", args.kicad,
                "With a SOURCE: take the model as Z-up already (a KiCad export), as `view --kicad` does");
  // Only the port range comes from a constant. The times, the default size, the pixel limit and
  // the environment variables are typed into the text by hand, so a change of behaviour elsewhere
  // has to be repeated here.
  sub->footer(
      "Without a SOURCE the picture is of what the preview shows (its toolbar, hidden and\n"
      "isolated parts, section): drawn by a page showing it (a model at 1280x800 unless asked,\n"
      "a drawing 1280 pixels on its long side) without moving its own camera, once the model or\n"
      "the new version it is loading is in. With no page open the command opens a headless page\n"
      "of its own on the preview for the picture and closes it after; at most a minute.\n"
      "\n"
      "With a SOURCE, --isolate, --hide, --section, --ground and --kicad say what the picture\n"
      "shows; left out, nothing is hidden or isolated, there is no section and the ground is on.\n"
      "\n"
      "With a SOURCE the program draws it itself: a private preview on a port the system picks\n"
      "(no tab, not one of " + PORTS + "), Debian's `chromium` from PATH (or the program\n"
      "QORIN_VISTEL_BROWSER names) in its headless mode with a throw-away profile, reaching\n"
      "nothing but 127.0.0.1. They are kept in a background renderer of yours for\n"
      "QORIN_VISTEL_KEEP_RENDERER seconds after the last picture (default 300), so later calls\n"
      "from any shell skip the start; the file is drawn as it is at each call. `list` shows the\n"
      "renderer, `stop --all` ends it. With QORIN_VISTEL_KEEP_RENDERER=0 both are stopped, and\n"
      "everything they wrote removed, when the picture is written, on failure and on Ctrl-C.\n"
      "Several views (--view top,front,iso) share one browser and go to OUT-top.png,\n"
      "OUT-front.png, OUT-iso.png. A model the page cannot load ends with the page's own\n"
      "message. At most 90 s for all of it.\n"
      "\n"
      "A picture holds at most 16,777,216 pixels (4096x4096, 8192x2048): larger ones are refused\n"
      "before anything is drawn. A page whose GPU gives up on a picture is started again before\n"
      "the next one.\n"
      "\n"
      "--sheet draws the model from four sides into one picture of the asked size (1280x800\n"
      "unless asked): iso, top, front and right, each in a labelled quadrant half as wide and\n"
      "half as high, top above front and right beside it. A drawing has one side and is\n"
      "refused.\n"
      "\n"
      "QORIN_VISTEL_RENDERER picks what draws: gl (ANGLE on the system's OpenGL through EGL:\n"
      "Mesa's llvmpipe, or a GPU), swiftshader (ANGLE's software renderer, slower),\n"
      "or auto (the default): gl, and SwiftShader with a notice where gl gives the page no WebGL2.\n"
      "--json names it as \"renderer\": \"gl (RENDERER)\", \"swiftshader\", or null for a picture\n"
      "of a running preview, whose page is not asked.\n"
      "\n"
      "Exit status 2 on failure (no browser found included).");
}

void add_info(CLI::App& app, InfoArgs& args) {
  auto* sub = app.add_subcommand(
      "info", "Print what a .glb or .svg holds (sizes, meshes, bounds, extensions); a STEP, IGES, BREP or VRML file as converted");
  sub->add_option("source", args.source, "A local .glb or .svg file, or a " + converted_formats_text() + " file")
      ->type_name("SOURCE")
      ->required();
  sub->add_flag("--json", args.json, "Print one JSON object instead of text");
  // IsMember runs before the callback and has already refused anything but m and mm, so a false
  // comparison can only mean metres.
  sub->add_option_function<std::string>(
         "--unit", [&args](const std::string& unit) { args.millimetres = unit == "mm"; },
         "How to read the file's numbers: m (glTF's rule, the default) or mm (as a board exporter writes them)")
      ->type_name("m|mm")
      ->check(CLI::IsMember({"m", "mm"}));
  sub->footer(
      "A model (.glb, read with the packaged glTF loader; files it names beside itself are never\n"
      "opened): file size, glTF version, generator, scenes, nodes, meshes, primitives, vertices,\n"
      "triangles (each mesh once, and as drawn: once per node drawing it), materials, textures\n"
      "(type, pixel size from the image header, bytes), animations, the world box of the drawn\n"
      "vertices of the scene that opens (in the file's own axes: glTF's +Y up), the extensions\n"
      "used and required, whether the viewer shows it with nothing from another host (Draco,\n"
      "meshopt and KTX2 textures yes), and its problems. A drawing (.svg): width, height and\n"
      "viewBox as written, the size the SVG page draws it at 100% by its rules, its info line,\n"
      "and its element count.\n"
      "A STEP, IGES, BREP or VRML file is converted to a .glb first (or found in the cache,\n"
      "~/.cache/qorin-vistel): its format and unit lead the report, then the .glb's facts.\n"
      "\n"
      "--json prints one line; members (in byte order, absent values null):\n"
      "  model:   animations, bounds {max, min, size: [x, y, z]}, drawnTriangles, drawnVertices,\n"
      "           extensionsRequired [name], extensionsUsed [name], file, fileBytes, generator,\n"
      "           kind \"glb\", materials, meshes, nodes, offline (boolean), offlineProblems [text],\n"
      "           primitives, problems [{message, severity \"error\"|\"warning\"}], scenes,\n"
      "           textures [{bytes, external, height, mimeType, name, width}], triangles, version,\n"
      "           vertices; converted: source {cached, file, format, problems [text], unit}\n"
      "  drawing: elements, file, fileBytes, height, heightAttribute, kind \"svg\", sizeLine,\n"
      "           viewBox, width, widthAttribute\n"
      "\n"
      "A missing file, anything but a regular file (a directory, a FIFO, a device), or a file that\n"
      "is not a readable glTF or XML drawing ends with \"ERROR: info failed: ...\" and status 1;\n"
      "so does a model with an error among its problems, after its report.");
}

// Built at program start from PORTS_DASHED. Strings at this level are initialised in the order
// they stand in the file, so this one must stay below it.
const std::string PARTS_PORT_HELP =
    "Port the running viewer is listening on. Defaults to scanning " + PORTS_DASHED + " as `toggle` does";

void add_parts(CLI::App& app, PartsArgs& args) {
  auto* sub = app.add_subcommand(
      "parts", "List the parts of the model a running preview shows, with their sizes: `qorin-vistel parts`");
  add_port(*sub, args.port, PARTS_PORT_HELP);
  add_file(*sub, args.file);
  sub->add_flag("--json", args.json,
                "Print the preview's /api/parts body: {\"parts\":[{name, node, parent, min, max}]}");
  sub->add_option_function<std::string>(
         "--unit", [&args](const std::string& unit) { args.millimetres = unit == "mm"; },
         "How to read the file's numbers: m (glTF's rule, the default) or mm (as a board exporter writes them)")
      ->type_name("m|mm")
      ->check(CLI::IsMember({"m", "mm"}));
  sub->footer(
      "One line a node of the scene the model opens, in the order of the file (children under their\n"
      "parent, two spaces deeper), then its box size W × D × H along the scene's X, Y and Z (Z up: the\n"
      "page stands a Y-up model upright unless the preview runs with --kicad), in mm for a model under\n"
      "1 m, else in m; a part with no mesh under it shows no size. A part is named after its node,\n"
      "else its mesh, else \"node N\"; a name used before gets \" (2)\", \" (3)\"... A name holding\n"
      "control characters is printed as a JSON string.\n"
      "\n"
      "--json: one line, {\"parts\":[...]}, each part {name, node (the glTF node index), parent (index in\n"
      "the list, -1 for a root), min, max ([x, y, z] in metres, in the same frame; null without a mesh)}.\n"
      "\n"
      "`hide`, `show` and `isolate` take these names. Exit status 2 when no preview answers, it shows\n"
      "a drawing, or its model cannot be read.");
}

// hide, show and isolate: part names, each its own word.
CLI::App* add_names_command(CLI::App& app, PartViewArgs& args, const char* name, const char* help) {
  // hide, show, isolate and section all fill the same struct type, and this name is what tells
  // them apart once selected has handed the struct on. It is set while the tree is built, before
  // anything is parsed.
  args.command = name;
  auto* sub = app.add_subcommand(name, help);
  // Not marked as required, because `isolate` with no name ends the isolation and `show --all`
  // takes none. The list takes each free word that follows, which is why names with spaces need
  // quotes.
  sub->add_option("names", args.names, "Part names as `qorin-vistel parts` lists them (quote names with spaces)")
      ->type_name("NAME");
  add_port(*sub, args.port, PARTS_PORT_HELP);
  add_file(*sub, args.file);
  return sub;
}

constexpr const char* NAMES_FOOTER =
    "Every page of the preview follows at once, and snapshots show it. Parts are named as\n"
    "`qorin-vistel parts` lists them; a name the model does not have is refused with the names\n"
    "nearest to it. Hidden and isolated parts are kept by name, also across live reloads.\n"
    "Exit status 2 on failure.";

void add_part_views(CLI::App& app, CommandTree& tree) {
  add_names_command(app, tree.hide, "hide",
                    "Hide parts, and what lies under them, on a running preview: `qorin-vistel hide R1 C3`")
      ->footer(NAMES_FOOTER);
  auto* show = add_names_command(app, tree.show, "show",
                                 "Show hidden parts again, or every part: `qorin-vistel show --all`");
  // excludes finds the "names" positional that add_names_command has just added, so `show --all
  // R1` is a usage error rather than a question of which of the two wins.
  show->add_flag("--all", tree.show.all, "Show every part: nothing hidden, nothing isolated")->excludes("names");
  show->footer(NAMES_FOOTER);
  add_names_command(app, tree.isolate, "isolate",
                    "Show only these parts (and what lies under them): `qorin-vistel isolate U1`")
      ->footer(std::string("With no NAME, isolation ends; hidden parts stay hidden inside the isolated ones.\n") +
               NAMES_FOOTER);

  // section borrows the struct of the part commands but takes no names; it fills axis, at, at_mm
  // and flip instead, and sets command itself because it does not go through add_names_command.
  PartViewArgs& args = tree.section;
  args.command = "section";
  auto* sub = app.add_subcommand(
      "section", "Cut the model with a plane across x, y or z: `qorin-vistel section z --at 0.5`");
  // The table is copied into a vector of strings, which the validator then keeps for itself and
  // also lists in its error message.
  sub->add_option("axis", args.axis, "x, y or z (the scene's axes, Z up), or off to end the section")
      ->type_name("AXIS")
      ->required()
      ->check(CLI::IsMember(std::vector<std::string>(SECTION_AXES.begin(), SECTION_AXES.end())));
  // The position stays text here: neither the number nor its range from 0 to 1 is checked while
  // parsing. Without the option the field is left alone, which keeps "where it was" distinct from
  // an explicit 0.5.
  sub->add_option_function<std::string>(
         "--at", [&args](const std::string& at) { args.at = at; },
         "Where the plane lies: a fraction of the box of what is shown (the isolated parts when there "
         "are some) along the axis, 0 (its low end) to 1 (default: where it was, 0.5 at first)")
      ->type_name("FRACTION");
  // Since it excludes --at, at most one of at and at_mm is set by a command line. The --at option
  // has to be added before this one.
  sub->add_option_function<std::string>(
         "--at-mm", [&args](const std::string& at) { args.at_mm = at; },
         "Where the plane lies: a coordinate on the axis in millimetres, for an exact cut")
      ->type_name("MM")
      ->excludes("--at");
  sub->add_flag("--flip", args.flip, "Keep what lies above the plane rather than below it");
  add_port(*sub, args.port, PARTS_PORT_HELP);
  add_file(*sub, args.file);
  sub->footer(
      "The pages of the preview cut the model (not the ground or the axes) and draw the cut faces;\n"
      "snapshots show it. Without --flip the part below the plane stays. Exit status 2 on failure.");
}

void add_list(CLI::App& app, ListArgs& args) {
  auto* sub = app.add_subcommand("list", "List the previews running on ports " + PORTS_DASHED);
  sub->add_flag("--json", args.json,
                "Print one JSON array: file, kind, pageOpen, pid, port, source, title, url");
  sub->footer(
      "One line a preview: port, process id, whether a page shows it (open or -), and its file\n"
      "(the URL of a download). A preview started with --port outside " + PORTS + " is not listed:\n"
      "reach it with that --port.");
}

void add_stop(CLI::App& app, StopArgs& args) {
  auto* sub = app.add_subcommand("stop", "Stop running previews: `qorin-vistel stop --file board.glb`");
  add_port(*sub, args.port, "Stop the preview on this port (any port)");
  add_file(*sub, args.file);
  // add_file describes --file as picking one preview, while stop ends every preview of that file,
  // so only the description is replaced. The binding to args.file and the exclusion of --port stay
  // as add_file made them.
  sub->get_option("--file")->description("Stop every preview of this file (or URL) on " + PORTS_DASHED);
  // Together with the exclusion inside add_file this makes --port, --file and --all exclude each
  // other pairwise, so at most one of them is given. None at all is allowed and has its own
  // meaning, told in the footer.
  sub->add_flag("--all", args.all, "Stop every preview on " + PORTS_DASHED)->excludes("--port")->excludes("--file");
  sub->footer(
      "With none of them, stops the one preview running on " + PORTS + ", and refuses when there are\n"
      "several. Exit status 2 when nothing it was asked to stop runs or a preview does not stop.");
}

// The wiki's address is the one setting install reads from the environment.
void add_install(CLI::App& app) {
  auto* sub = app.add_subcommand(
      "install", "Install SKILL.md + bash completions (fetches fresh SKILL.md from the wiki)");
  // The first literal is wrapped in a std::string because two bare literals cannot be joined with
  // +. This text only documents the variable; nothing is read from the environment while parsing.
  sub->footer(
      std::string("Writes ~/.claude/skills/qorin-vistel/SKILL.md and ~/.bash_completion.d/qorin-vistel, and a\n"
      "copy of the completion script where bash-completion loads it in a new shell\n"
      "(${BASH_COMPLETION_USER_DIR:-${XDG_DATA_HOME:-~/.local/share}/bash-completion}/completions).\n"
      "When the wiki cannot be reached, an existing SKILL.md is kept; with none yet, the built-in\n"
      "one is written.\n"
      "\n"
      "Environment:\n"
      "  QORIN_VISTEL_WIKI_ORIGIN  the wiki to fetch SKILL.md from instead of\n"
      "                            ") + std::string(BUILTIN_WIKI_ORIGIN) + ":\n"
      "                            https://host or https://host:port, no path, no trailing slash;\n"
      "                            plain http:// only for a loopback host (127.0.0.1, localhost, [::1])");
}

void add_completions(CLI::App& app, CompletionsArgs& args) {
  auto* sub = app.add_subcommand("completions",
                                 "Print shell completions to stdout: `qorin-vistel completions bash`");
  sub->add_option_function<std::string>(
         "shell",
         [&args](const std::string& name) {
           // The last branch catches whatever is not bash or zsh. That is right only because
           // IsMember has refused names outside SHELL_NAMES before the callback runs; a shell
           // added to that table without a branch here would be taken for fish.
           args.shell = name == "bash" ? Shell::Bash : name == "zsh" ? Shell::Zsh : Shell::Fish;
         })
      ->type_name("SHELL")
      ->required()
      ->check(CLI::IsMember(std::vector<std::string>(SHELL_NAMES.begin(), SHELL_NAMES.end())));
}

void add_help(CLI::App& app, std::string& topic) {
  auto* sub = app.add_subcommand(
      "help", "Print this message or the help of the given subcommand(s)");
  // Optional, and left empty it asks for the general help. The name is not checked here, since
  // print_help_topic answers an unknown one with its own message.
  sub->add_option("subcommand", topic)->type_name("SUBCOMMAND");
}

// The subcommands in the order the help lists them.
void add_subcommands(CommandTree& tree) {
  CLI::App& app = *tree.app;
  add_view(app, tree.view);
  add_toggle(app, tree.toggle);
  add_snapshot(app, tree.snapshot);
  add_info(app, tree.info);
  add_parts(app, tree.parts);
  add_part_views(app, tree);
  // Takes no options, so it has no field in the tree; selected returns an empty McpArgs for it.
  // The same goes for health, config and install.
  app.add_subcommand("mcp",
                     "Serve the Model Context Protocol on stdin/stdout for AI assistants: tools preview, "
                     "snapshot, info, toggle")
      ->footer(
          "JSON-RPC 2.0, one message a line (protocol versions 2025-06-18 and 2025-03-26); logs go to\n"
          "standard error. Up to four files pictured keep a headless browser and a private preview\n"
          "warm, each for QORIN_VISTEL_KEEP_RENDERER seconds unused (default 300); they stop when\n"
          "standard input closes or on SIGTERM. Register it with an assistant as\n"
          "{\"mcpServers\": {\"qorin-vistel\": {\"command\": \"qorin-vistel\", \"args\": [\"mcp\"]}}}");
  add_list(app, tree.list);
  add_stop(app, tree.stop);
  app.add_subcommand("health", "Local sanity check — print version, proxy URL, and exit 0");
  app.add_subcommand("config", "Print the proxy URL qorin-vistel will use for the webview tab");
  add_install(app);
  add_completions(app, tree.completions);
  add_help(app, tree.help_topic);
}

const CLI::App* find_subcommand(const CLI::App& app, const std::string& name) {
  // The empty filter asks for every registered subcommand. Called without an argument,
  // get_subcommands would give only those already parsed, which is none when parse_command_line
  // looks up the first word.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == name) return sub;
  }
  return nullptr;
}

std::string unknown_subcommand(const CLI::App& app, const std::string& name) {
  // Goes through the formatter for the reason given in print_help_topic: after `help nosuch` the
  // selected subcommand is `help`, and the list of all commands is wanted here.
  return "unrecognized subcommand '" + name + "'\n" +
         app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
}

// Prints the help that `help [SUBCOMMAND]` asks for; returns the status.
int print_help_topic(const CommandTree& tree) {
  // App::help() would show the page of the selected subcommand, `help` itself.
  const CLI::App& app = *tree.app;
  if (tree.help_topic.empty()) {
    std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
    return 0;
  }
  if (const CLI::App* sub = find_subcommand(app, tree.help_topic)) {
    // The argument is put before the subcommand's own name, so the usage line reads `qorin-vistel
    // view ...` as the user would type it.
    std::cout << sub->help("qorin-vistel");
    return 0;
  }
  std::cerr << unknown_subcommand(app, tree.help_topic);
  return 2;
}

Cli selected(const CommandTree& tree) {
  // front() needs a parsed subcommand, which require_subcommand(1) in build_command_tree
  // guarantees once parse has returned without throwing.
  const std::string name = tree.app->get_subcommands().front()->get_name();
  // Returns a copy, so the result stays valid after parse_command_line has destroyed the tree.
  if (name == "view") return {tree.view};
  if (name == "toggle") return {tree.toggle};
  if (name == "snapshot") return {tree.snapshot};
  if (name == "info") return {tree.info};
  if (name == "parts") return {tree.parts};
  if (name == "hide") return {tree.hide};
  if (name == "show") return {tree.show};
  if (name == "isolate") return {tree.isolate};
  if (name == "section") return {tree.section};
  if (name == "mcp") return {McpArgs{}};
  if (name == "list") return {tree.list};
  if (name == "stop") return {tree.stop};
  if (name == "health") return {HealthArgs{}};
  if (name == "config") return {ConfigArgs{}};
  if (name == "install") return {InstallArgs{}};
  // Only completions is left at this point, as `help` is answered before this function is called.
  // A new subcommand needs its own line above, or it would come out as completions.
  return {tree.completions};
}

// CLI11 reads `--no-tab=false` as a flag set to false; a flag takes no
// value at all, so any `--flag=...` is a usage error.
void refuse_flag_values(const CLI::App& app, int argc, const char* const* argv) {
  // Options are looked up in the main app until the first word without a leading dash, and in that
  // subcommand from then on. For `view a.glb --no-tab=false` the scope becomes view, a.glb is
  // passed over, and --no-tab is found to take no items, so it throws. `--title=x` passes, because
  // that option takes a value.
  const CLI::App* scope = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // After a bare -- the rest are positionals, where a word like --a=b is an ordinary value.
    if (arg == "--") return;
    if (scope == &app && !arg.starts_with("-")) {
      scope = find_subcommand(app, std::string(arg));
      // An unknown subcommand is left for CLI11 to report when it parses the same arguments.
      if (scope == nullptr) return;
      continue;
    }
    const std::size_t eq = arg.find('=');
    if (!arg.starts_with("--") || eq == std::string_view::npos) continue;
    const std::string name(arg.substr(0, eq));
    const CLI::Option* option = scope->get_option_no_throw(name);
    // Zero expected items is what marks a flag in CLI11. A name the scope does not know gives null
    // and is also left to the real parse, which has the better message for it.
    if (option != nullptr && option->get_items_expected_max() == 0) {
      throw CLI::ArgumentMismatch(name + " is a flag and takes no value: '" + std::string(arg) + "'");
    }
  }
}

}  // namespace

CommandTree::CommandTree() = default;
// Defined here, where CLI11 is included in full: destroying the tree destroys the CLI::App it
// owns, and that needs the complete type.
CommandTree::~CommandTree() = default;

// Takes an optional sign and decimal digits from 0 to 65535, and gives nothing for anything else.
// "+8080" and "08080" are 8080, "-0" is 0, while "", "-", "-1", "0x50" and "65536" are refused.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Tested after each digit rather than at the end, so value is at most 65535 before the next
    // multiplication and a very long run of digits cannot overflow it.
    if (value > 65535) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::unique_ptr<CommandTree> build_command_tree() {
  // The options hold references to the fields of this object, so it must keep its address. Handing
  // over the unique_ptr moves only the pointer, not the tree.
  auto tree = std::make_unique<CommandTree>();
  tree->app = std::make_unique<CLI::App>(ABOUT, "qorin-vistel");
  tree->app->set_version_flag("-V,--version", "qorin-vistel " + std::string(VERSION));
  // Exactly one, not at least one: once a subcommand is chosen, a later word that is also a
  // command name stays an argument, so `hide list` hides a part called list.
  tree->app->require_subcommand(1);
  add_subcommands(*tree);
  return tree;
}

std::variant<Cli, int> parse_command_line(int argc, const char* const* argv) {
  auto tree = build_command_tree();
  // Also guards the reads of argv[1] below. The help goes to standard error with status 2, because
  // a bare call counts as a usage error, unlike `help`, which prints to standard output and
  // returns 0.
  if (argc <= 1) {
    std::cerr << tree->app->help();
    return 2;
  }
  // CLI11 would only say that a subcommand is required.
  if (argv[1][0] != '-' && find_subcommand(*tree->app, argv[1]) == nullptr) {
    // An empty first argument ends here too: its first character is the terminating zero, not a
    // dash, and no subcommand has an empty name.
    std::cerr << unknown_subcommand(*tree->app, argv[1]);
    return 2;
  }
  try {
    // Inside the try because it reports through a CLI11 exception, and before parse because CLI11
    // would accept `--flag=false` and quietly set the field.
    refuse_flag_values(*tree->app, argc, argv);
    tree->app->parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // The help and version exceptions derive from CLI::ParseError, so their handlers must stand
    // before the general one; otherwise --help would end with status 2. For these, exit prints the
    // text and returns 0.
    return tree->app->exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return tree->app->exit(e);
  } catch (const CLI::CallForVersion& e) {
    return tree->app->exit(e);
  } catch (const CLI::ParseError& e) {
    // exit prints the message; the number it returns, which differs by kind of error in CLI11, is
    // dropped so that each usage error gives 2.
    tree->app->exit(e);
    return 2;
  }
  // Has to come before selected, which has no branch for `help` and would return the completions
  // struct.
  if (tree->app->got_subcommand("help")) return print_help_topic(*tree);
  return selected(*tree);
}

}  // namespace qv
