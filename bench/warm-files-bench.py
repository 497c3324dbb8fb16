"""A new file's first picture from a warm renderer, and a warm MCP server's
memory over eleven files; see warm-files-bench.sh."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from kicad_parts import KICAD, PARTS

BINARY = os.path.abspath(os.environ.get("QV_BINARY", "build/qorin-vistel"))
BASE = os.environ.get("QV_BASE_BINARY", "")
WIDTH, HEIGHT = 1280, 800
BOARD = os.path.abspath("samples/board.glb")


def seconds_of(args, env):
    start = time.monotonic()
    done = subprocess.run(args, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(args)}\n{done.stderr}")
    return time.monotonic() - start


def spread(values, unit="s", digits=2):
    return (f"median {statistics.median(values):.{digits}f} {unit} "
            f"(min {min(values):.{digits}f}, max {max(values):.{digits}f}, n={len(values)})")


def f3d(path, out):
    return seconds_of(["xvfb-run", "-a", "f3d", path, "--output", out, "--resolution", f"{WIDTH},{HEIGHT}"],
                      dict(os.environ))


def kept_firsts(binary, root, name, files):
    """First pictures of files new to a kept renderer started on another file first."""
    runtime = os.path.join(root, f"runtime-{name}")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, QORIN_VISTEL_KEEP_RENDERER="10", XDG_RUNTIME_DIR=runtime,
               XDG_CACHE_HOME=os.path.join(root, "cache"))
    warm = os.path.join(root, f"warm-{name}.glb")
    shutil.copyfile(BOARD, warm)
    seconds_of([binary, "snapshot", os.path.join(root, "warm.png"), warm], env)
    return [seconds_of([binary, "snapshot", os.path.join(root, f"{name}-{i}.png"), path], env)
            for i, path in enumerate(files)]


def group_of(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[2])


def pss_mb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def browsers(server):
    """The browser groups started by `server`, and the PSS of all their processes."""
    groups = set()
    members = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] == "Z":
            continue
        parent, group = int(fields[1]), int(fields[2])
        if parent == server and group == int(entry):
            groups.add(group)
        members.setdefault(group, []).append(int(entry))
    return len(groups), sum(pss_mb(pid) for group in groups for pid in members.get(group, []))


def mcp_memory(binary, root, name, count=11):
    """MCP RSS and the browsers' PSS after each of `count` new files."""
    files = []
    for i in range(count):
        files.append(os.path.join(root, f"mcp-{name}-{i}.glb"))
        shutil.copyfile(BOARD, files[-1])
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(root, f"mcp-cache-{name}"))
    server = subprocess.Popen([binary, "mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env, text=True)

    def call(ident, method, params):
        server.stdin.write(json.dumps({"jsonrpc": "2.0", "id": ident, "method": method, "params": params}) + "\n")
        server.stdin.flush()
        while True:
            message = json.loads(server.stdout.readline())
            if message.get("id") == ident:
                return message

    call(1, "initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                           "clientInfo": {"name": "bench", "version": "1"}})
    server.stdin.write(json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"}) + "\n")
    rows, firsts = [], []
    for i, path in enumerate(files):
        start = time.monotonic()
        reply = call(10 + i, "tools/call", {"name": "snapshot", "arguments": {"file": path}})
        firsts.append(time.monotonic() - start)
        if reply["result"].get("isError"):
            sys.exit(f"failed: {reply}")
        count_now, pss = browsers(server.pid)
        rows.append((i + 1, rss_mb(server.pid), count_now, pss))
    server.stdin.close()
    server.wait()
    return rows, firsts


def main():
    cpus = ",".join(map(str, sorted(os.sched_getaffinity(0))))
    steps = [f"{KICAD}/{part}.step" for part in PARTS if os.path.exists(f"{KICAD}/{part}.step")]
    binaries = [("this build", BINARY)] + ([("base", os.path.abspath(BASE))] if BASE else [])
    print(f"pinned to cores {cpus}; {WIDTH}x{HEIGHT} pictures; {len(steps)} KiCad parts")
    with tempfile.TemporaryDirectory(prefix="qv-warm-files-bench-") as root:
        boards = []
        for i in range(10):
            boards.append(os.path.join(root, f"board-{i}.glb"))
            shutil.copyfile(BOARD, boards[-1])
        peer_steps = [f3d(path, os.path.join(root, f"f3d-{i}.png")) for i, path in enumerate(steps)]
        peer_board = [f3d(path, os.path.join(root, f"f3d-board-{i}.png")) for i, path in enumerate(boards)]
        print("\nfirst picture of a new file, kept renderer warm (`snapshot OUT FILE`):")
        print(f"  f3d --output, STEP part (xvfb-run)     {spread(peer_steps)}")
        print(f"  f3d --output, sample board            {spread(peer_board)}")
        for label, binary in binaries:
            # Each binary converts in a cache of its own, so both count the conversion.
            firsts = kept_firsts(binary, root, f"steps-{label.replace(' ', '-')}", steps)
            board_firsts = kept_firsts(binary, root, f"boards-{label.replace(' ', '-')}", boards)
            print(f"  {label:10} STEP part (converts)     {spread(firsts)}"
                  f"   {statistics.median(firsts) / statistics.median(peer_steps):.2f}x f3d (goal at most 1.0x)")
            print(f"  {label:10} sample board             {spread(board_firsts)}"
                  f"   {statistics.median(board_firsts) / statistics.median(peer_board):.2f}x f3d (goal at most 1.0x)")
        print("\nMCP server over 11 new files (`snapshot {file}`, at most 4 warm):")
        for label, binary in binaries:
            rows, firsts = mcp_memory(binary, root, label.replace(" ", "-"))
            print(f"  {label}: first pictures {spread(firsts)}")
            for files, rss, count, pss in rows:
                if files in (1, 4, 11):
                    print(f"    after {files:2} files: server RSS {rss:5.0f} MB, {count} browser(s), browsers' PSS {pss:5.0f} MB")


main()
