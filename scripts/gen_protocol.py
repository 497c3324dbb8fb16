#!/usr/bin/env python3
"""Writes the protocol's constants, described once in protocol/protocol.json,
as a C++ header and as TypeScript modules, so the program, the viewer and
the pages can never disagree on a toggle's name, a camera view or a limit.

Usage: gen_protocol.py JSON [--cpp OUT.h] [--ts OUT.ts]...
A file whose text would not change is left alone, so its time stays and
two builds writing the same file at once never leave it half written.
"""

import argparse
import json
import os
import sys
import tempfile

NAME_LISTS = ("cameraViews", "sectionAxes", "viewActions")
LIMITS = ("maxPictureSide", "maxPicturePixels", "defaultPictureWidth", "defaultPictureHeight", "newsHoldMs")


class BadDescription(Exception):
    pass


def check(description):
    """The description's shape, so a slip in the JSON fails the build with its name."""
    def need(ok, what):
        if not ok:
            raise BadDescription(what)

    need(isinstance(description, dict), "the top level must be an object")
    need(isinstance(description.get("version"), str) and description["version"], '"version" must be a text')
    ports = description.get("previewPorts")
    need(isinstance(ports, dict) and all(isinstance(ports.get(k), int) for k in ("first", "last")),
         '"previewPorts" must hold whole numbers "first" and "last"')
    need(0 < ports["first"] <= ports["last"] <= 65535, '"previewPorts" must be a range of ports, first to last')
    toggles = description.get("toggles")
    need(isinstance(toggles, list) and toggles, '"toggles" must be a list')
    for toggle in toggles:
        need(isinstance(toggle, dict) and isinstance(toggle.get("name"), str) and isinstance(toggle.get("on"), bool),
             'each toggle must have a "name" and a boolean "on"')
    for key in NAME_LISTS:
        names = description.get(key)
        need(isinstance(names, list) and names and all(isinstance(n, str) and n for n in names),
             f'"{key}" must be a list of names')
    for key in ("toggles",) + NAME_LISTS:
        names = [t["name"] for t in toggles] if key == "toggles" else description[key]
        need(len(set(names)) == len(names), f'"{key}" names one of them twice')
    limits = description.get("limits")
    need(isinstance(limits, dict), '"limits" must be an object')
    for key in LIMITS:
        need(isinstance(limits.get(key), int) and not isinstance(limits[key], bool) and limits[key] > 0,
             f'"limits.{key}" must be a positive whole number')


def screaming(camel):
    out = ""
    for c in camel:
        out += "_" + c if c.isupper() else c.upper()
    return out


def text(value):
    return json.dumps(value, ensure_ascii=False)


def cpp_header(d):
    first, last = d["previewPorts"]["first"], d["previewPorts"]["last"]
    toggles = d["toggles"]
    lines = [
        "// Written by scripts/gen_protocol.py from protocol/protocol.json: change that file.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <chrono>",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        "namespace qv {",
        "",
        f"inline constexpr std::string_view VERSION = {text(d['version'])};",
        "",
        "// The ports previews take when started without one, and where every",
        "// command and the MCP server look for them.",
        f"inline constexpr std::uint16_t FIRST_PREVIEW_PORT = {first};",
        f"inline constexpr std::uint16_t LAST_PREVIEW_PORT = {last};",
        "// The range as help texts and messages spell it.",
        f"inline constexpr std::string_view PREVIEW_PORTS = \"{first}-{last}\";",
        f"inline constexpr std::string_view PREVIEW_PORTS_DASHED = \"{first}\u2013{last}\";",
        "",
        "struct ToggleDefault {",
        "  const char* name;",
        "  bool on;",
        "};",
        "// The toolbar items and how a new preview starts, in the toolbar's order.",
        f"inline constexpr std::array<ToggleDefault, {len(toggles)}> TOGGLE_DEFAULTS = {{{{",
    ]
    lines += [f"    {{{text(t['name'])}, {'true' if t['on'] else 'false'}}}," for t in toggles]
    lines += ["}};", ""]
    comments = {
        "cameraViews": "The camera views a picture may be taken from.",
        "sectionAxes": "The axes a section plane may lie across, and off.",
        "viewActions": "The actions of a view change (POST /api/view).",
    }
    for key in NAME_LISTS:
        names = d[key]
        lines.append(f"// {comments[key]}")
        lines.append(f"inline constexpr std::array<const char*, {len(names)}> {screaming(key)} = {{"
                     + ", ".join(text(n) for n in names) + "};")
    lines.append("")
    limits = d["limits"]
    lines += [
        "// The largest side of a picture a page is asked for.",
        f"inline constexpr int MAX_PICTURE_SIDE = {limits['maxPictureSide']};",
        "// The most pixels a picture may have (headless/snapshot_size.h says why).",
        f"inline constexpr long MAX_PICTURE_PIXELS = {limits['maxPicturePixels']}L;",
        "// A model's picture when no size is asked.",
        f"inline constexpr int DEFAULT_PICTURE_WIDTH = {limits['defaultPictureWidth']};",
        f"inline constexpr int DEFAULT_PICTURE_HEIGHT = {limits['defaultPictureHeight']};",
        "// How long a page's request for news is held when there is none.",
        f"inline constexpr std::chrono::milliseconds NEWS_HOLD{{{limits['newsHoldMs']}}};",
        "",
        "}  // namespace qv",
        "",
    ]
    return "\n".join(lines)


def ts_module(d):
    first, last = d["previewPorts"]["first"], d["previewPorts"]["last"]
    toggles = d["toggles"]
    limits = d["limits"]
    lines = [
        "// Written by scripts/gen_protocol.py from protocol/protocol.json: change that file.",
        "",
        f"export const VERSION = {text(d['version'])};",
        f"export const FIRST_PREVIEW_PORT = {first};",
        f"export const LAST_PREVIEW_PORT = {last};",
        "",
        "/** The toolbar items and how a new preview starts, in the toolbar's order. */",
        "export const TOGGLE_DEFAULTS = {",
    ]
    lines += [f"  {text(t['name'])}: {'true' if t['on'] else 'false'}," for t in toggles]
    lines += ["} as const;", "export type ToggleName = keyof typeof TOGGLE_DEFAULTS;", ""]
    types = {"cameraViews": "CameraView", "sectionAxes": "SectionAxis", "viewActions": "ViewActionName"}
    for key in NAME_LISTS:
        constant = screaming(key)
        lines.append(f"export const {constant} = [" + ", ".join(text(n) for n in d[key]) + "] as const;")
        lines.append(f"export type {types[key]} = (typeof {constant})[number];")
    lines += [
        "",
        f"export const MAX_PICTURE_SIDE = {limits['maxPictureSide']};",
        f"export const MAX_PICTURE_PIXELS = {limits['maxPicturePixels']};",
        f"export const DEFAULT_PICTURE_WIDTH = {limits['defaultPictureWidth']};",
        f"export const DEFAULT_PICTURE_HEIGHT = {limits['defaultPictureHeight']};",
        f"export const NEWS_HOLD_MS = {limits['newsHoldMs']};",
        "",
    ]
    return "\n".join(lines)


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == content:
                return
    except FileNotFoundError:
        pass
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, scratch = tempfile.mkstemp(dir=folder, prefix=".protocol-")
    with os.fdopen(fd, "w", encoding="utf-8") as out:
        out.write(content)
    os.chmod(scratch, 0o644)
    os.replace(scratch, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json")
    parser.add_argument("--cpp", action="append", default=[])
    parser.add_argument("--ts", action="append", default=[])
    args = parser.parse_args(argv)
    try:
        with open(args.json, encoding="utf-8") as source:
            description = json.load(source)
        check(description)
    except (OSError, ValueError, BadDescription) as error:
        print(f"gen_protocol: {args.json}: {error}", file=sys.stderr)
        return 1
    for path in args.cpp:
        write_if_changed(path, cpp_header(description))
    for path in args.ts:
        write_if_changed(path, ts_module(description))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
