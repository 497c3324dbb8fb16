"""Conversion and first pictures of converted files; see convert-bench.sh."""
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

from kicad_parts import KICAD, PARTS

BINARY = os.path.abspath(os.environ.get("QV_BINARY", "build/qorin-vistel"))
BOARD_WRITER = os.path.abspath("build/make_board_step")
OCCT_DATA = "/usr/share/opencascade/data"
WIDTH, HEIGHT = 1280, 800


def timed(args, env):
    """Wall seconds and peak resident memory (MB, the largest process of the run)."""
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, env=env, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(args)}\n{done.stderr}")
    peak_kb = int(done.stderr.strip().splitlines()[-1])
    return seconds, peak_kb / 1024


def fresh_env(root, name, **more):
    env = dict(os.environ)
    env["XDG_CACHE_HOME"] = os.path.join(root, "cache-" + name)
    # Mesa keeps its compiled shaders below XDG_CACHE_HOME too: a cache of
    # conversions of its own for each run must not also make the GL
    # driver's shaders new each time, as they are not for a user (nor f3d).
    env["MESA_SHADER_CACHE_DIR"] = os.path.join(root, "mesa-shader-cache")
    env.update(more)
    return env


def glb_bytes(env):
    files = glob.glob(os.path.join(env["XDG_CACHE_HOME"], "qorin-vistel", "*.glb"))
    return os.path.getsize(files[0]) if files else 0


def conversions(root, files, label):
    seconds, memory, sizes = [], [], []
    for index, path in enumerate(files):
        env = fresh_env(root, f"{label}-{index}")
        s, mb = timed([BINARY, "info", path], env)
        seconds.append(s)
        memory.append(mb)
        sizes.append(glb_bytes(env) / 1024)
    return seconds, memory, sizes


def spread(values, unit, digits=2):
    return (f"median {statistics.median(values):.{digits}f} {unit} "
            f"(min {min(values):.{digits}f}, max {max(values):.{digits}f}, n={len(values)})")


def main():
    steps = [f"{KICAD}/{part}.step" for part in PARTS if os.path.exists(f"{KICAD}/{part}.step")]
    vrmls = [f"{KICAD}/{part}.wrl" for part in PARTS if os.path.exists(f"{KICAD}/{part}.wrl")]
    if not steps:
        sys.exit("kicad-packages3d is not installed (apt-get install kicad-packages3d)")
    iges = sorted(glob.glob(f"{OCCT_DATA}/iges/*.iges"))
    breps = sorted(glob.glob(f"{OCCT_DATA}/occ/*.brep"))[:10]
    cpus = sorted(os.sched_getaffinity(0))
    print(f"{len(steps)} KiCad parts, pinned to cores {','.join(map(str, cpus))}; {WIDTH}x{HEIGHT} pictures")

    with tempfile.TemporaryDirectory(prefix="qv-convert-bench-") as root:
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        print("\nconversion alone (`info FILE`, empty cache: the child's read, mesh and write, and the report):")
        for label, files in (("STEP", steps), ("VRML", vrmls), ("IGES", iges), ("BREP", breps)):
            if not files:
                print(f"  {label}: no files here")
                continue
            seconds, memory, sizes = conversions(root, files, label)
            print(f"  {label:5} time   {spread(seconds, 's')}")
            print(f"  {label:5} memory {spread(memory, 'MB', 0)}")
            print(f"  {label:5} .glb   {spread(sizes, 'KiB', 0)}")

        # The kept renderer of this run only (a private runtime folder),
        # started on another file first, so a first picture counts the
        # conversion and the page, not the browser's start; it ends by
        # itself 20 s after the run.
        kept = dict(QORIN_VISTEL_KEEP_RENDERER="20", XDG_RUNTIME_DIR=runtime)
        warm = fresh_env(root, "warm", **kept)
        timed([BINARY, "snapshot", os.path.join(root, "warm.png"), os.path.abspath("samples/board.glb")], warm)
        first, second, one_run, peer, glb_first = [], [], [], [], []
        for index, path in enumerate(steps):
            env = fresh_env(root, f"pictures-{index}", **kept)
            out = os.path.join(root, f"part-{index}.png")
            first.append(timed([BINARY, "snapshot", out, path], env)[0])
            second.append(timed([BINARY, "snapshot", out, path], env)[0])
            # The same model as a .glb the renderer has not seen: what a
            # new file costs without any conversion.
            converted = glob.glob(os.path.join(fresh_env(root, f"STEP-{index}")["XDG_CACHE_HOME"], "qorin-vistel", "*.glb"))[0]
            plain = os.path.join(root, f"part-{index}.glb")
            with open(converted, "rb") as source, open(plain, "wb") as copy:
                copy.write(source.read())
            glb_first.append(timed([BINARY, "snapshot", out, plain], env)[0])
            alone = fresh_env(root, f"one-run-{index}", QORIN_VISTEL_KEEP_RENDERER="0", XDG_RUNTIME_DIR=runtime)
            one_run.append(timed([BINARY, "snapshot", out, path], alone)[0])
            peer.append(timed(["xvfb-run", "-a", "f3d", path, "--output", os.path.join(root, f"f3d-{index}.png"),
                               "--resolution", f"{WIDTH},{HEIGHT}"], dict(os.environ))[0])

        f3d_median = statistics.median(peer)
        first_median = statistics.median(first)
        print("\npictures of the STEP parts (`snapshot OUT FILE`):")
        print(f"  f3d --output (xvfb-run, whole process)         {spread(peer, 's')}")
        print(f"  first, kept renderer running (converts)        {spread(first, 's')}"
              f"   {first_median / f3d_median:.2f}x f3d (goal at most 1.0x)")
        print(f"  second, same file (cache hit)                  {spread(second, 's')}"
              f"   {statistics.median(second) / first_median:.2f}x the first (goal at most 0.5x)")
        print(f"  first of the same model as a new .glb          {spread(glb_first, 's')}"
              f"   {statistics.median(glb_first) / f3d_median:.2f}x f3d (a new file's page, no conversion)")
        print(f"  first, one run (QORIN_VISTEL_KEEP_RENDERER=0)  {spread(one_run, 's')}"
              f"   {statistics.median(one_run) / f3d_median:.2f}x f3d")

        board = os.path.join(root, "board-300.step")
        subprocess.run([BOARD_WRITER, board, "300"] + steps, check=True)
        convert_s, convert_mb = timed([BINARY, "info", board], fresh_env(root, "board-info"))
        env = fresh_env(root, "board-picture", **kept)
        picture_s = timed([BINARY, "snapshot", os.path.join(root, "board.png"), board], env)[0]
        peer_s = timed(["xvfb-run", "-a", "f3d", board, "--output", os.path.join(root, "f3d-board.png"),
                        "--resolution", f"{WIDTH},{HEIGHT}"], dict(os.environ))[0]
        glb = glob.glob(os.path.join(fresh_env(root, "board-info")["XDG_CACHE_HOME"], "qorin-vistel", "*.glb"))[0]
        print(f"\na board of 300 parts ({os.path.getsize(board) / 1e6:.1f} MB of STEP, "
              f"{os.path.getsize(glb) / 1e6:.1f} MB of .glb):")
        print(f"  conversion alone (`info`)          {convert_s:.2f} s, {convert_mb:.0f} MB")
        print(f"  first picture (kept renderer)      {picture_s:.2f} s   {picture_s / convert_s:.2f}x the conversion"
              f" (goal under 3x)")
        print(f"  f3d --output (xvfb-run)            {peer_s:.2f} s")


main()
