#!/usr/bin/env python3
"""Serving figures of qorin-vistel side by side with two peers serving the
same bytes: python's http.server and the npm package http-server.

Prints one table: time to the ready line, GET /api/state rates with 4 and 32
connections, throughput of the 13 MB viewer script, and each server's peak
resident memory while 4 clients fetch that script."""
import json, os, re, shutil, signal, socket, statistics, subprocess, sys, tempfile, threading, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# QV_BINARY: another build of the program to measure (default build/qorin-vistel).
BINARY = os.environ.get("QV_BINARY", os.path.join(ROOT, "build", "qorin-vistel"))
BUNDLE = os.path.join(ROOT, "build", "viewer", "qorin-3d-viewer.min.js")
HTTP_SERVER = os.path.join(ROOT, "bench", "node_modules", ".bin", "http-server")
SECONDS = int(os.environ.get("BENCH_SECONDS", "5"))
STARTS = int(os.environ.get("BENCH_STARTS", "20"))
STATE = '{"seq":0,"toggles":{"axes":true,"bottom-light":false,"ground":true,"measure":false},"view":{"hidden":[],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null}}'


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def site(dir_):
    os.makedirs(os.path.join(dir_, "api"), exist_ok=True)
    os.makedirs(os.path.join(dir_, "viewer"), exist_ok=True)
    with open(os.path.join(dir_, "api", "state"), "w") as f:
        f.write(STATE)
    shutil.copy(BUNDLE, os.path.join(dir_, "viewer", "qorin-3d-viewer.min.js"))


def commands(www, port):
    return {
        "qorin-vistel": ([BINARY, "view", os.path.join(ROOT, "samples", "board.glb"), "--no-tab",
                          "--port", str(port)], "ready at"),
        "python http.server": ([sys.executable, "-u", "-m", "http.server", str(port), "--bind",
                                "127.0.0.1", "--directory", www], "Serving HTTP"),
        "http-server (npm)": (["node", HTTP_SERVER, www, "-p", str(port), "-a", "127.0.0.1", "-s",
                               "-c86400"], None),
    }


def wait_listening(port, deadline):
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.05):
                return True
        except OSError:
            time.sleep(0.002)
    return False


def start(name, www, port):
    argv, ready_text = commands(www, port)[name]
    began = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if ready_text:
        for line in proc.stdout:
            if ready_text in line:
                break
    else:  # http-server's banner comes late and varies: wait for the socket
        wait_listening(port, began + 10)
    elapsed = time.monotonic() - began
    threading.Thread(target=proc.stdout.read, daemon=True).start()
    wait_listening(port, time.monotonic() + 10)
    return proc, elapsed


def stop(proc):
    proc.send_signal(signal.SIGINT)
    try:
        proc.wait(3)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def wrk(url, connections, threads=2):
    out = subprocess.run(["wrk", f"-t{min(threads, connections)}", f"-c{connections}", f"-d{SECONDS}s", url],
                         capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    transfer = re.search(r"Transfer/sec:\s+([\d.]+)(\w+)", out)
    scale = {"B": 1e-6, "KB": 1e-3, "MB": 1, "GB": 1e3}[transfer.group(2)]
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)|Socket errors: (.*)", out)
    return rate, float(transfer.group(1)) * scale, errors.group(0) if errors else ""


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1)) / 1024


def ready_times(names, www):
    """Start-up times, the servers taking turns so drift on a shared machine
    falls on all of them alike."""
    times = {name: [] for name in names}
    for _ in range(STARTS):
        for name in names:
            proc, elapsed = start(name, www, free_port())
            times[name].append(elapsed)
            stop(proc)
    return {name: statistics.median(t) * 1000 for name, t in times.items()}


def measure(name, www, ready_ms):
    port = free_port()
    proc, _ = start(name, www, port)
    base = f"http://127.0.0.1:{port}"
    state4 = wrk(base + "/api/state", 4)
    state32 = wrk(base + "/api/state", 32)
    script1 = wrk(base + "/viewer/qorin-3d-viewer.min.js", 1, 1)
    script4 = wrk(base + "/viewer/qorin-3d-viewer.min.js", 4)
    peak = peak_rss_mb(proc.pid)
    stop(proc)
    return {"ready ms (median)": ready_ms,
            "/api/state req/s, 4 conns": state4[0],
            "/api/state req/s, 32 conns": state32[0],
            "script MB/s, 1 client": script1[1],
            "script MB/s, 4 clients": script4[1],
            "peak RSS MB": peak,
            "errors": "; ".join(e for e in (state4[2], state32[2], script1[2], script4[2]) if e)}


def main():
    for path in (BINARY, BUNDLE, HTTP_SERVER):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: run bench/bench.sh")
    www = tempfile.mkdtemp(prefix="qv-bench-")
    try:
        site(www)
        names = list(commands(www, 0))
        ready = ready_times(names, www)
        results = {name: measure(name, www, ready[name]) for name in names}
    finally:
        shutil.rmtree(www)
    names = list(results)
    rows = list(results[names[0]])
    print(f"{'':28}" + "".join(f"{n:>22}" for n in names))
    for row in rows:
        cells = "".join(f"{results[n][row]:>22.1f}" if isinstance(results[n][row], float)
                        else f"{results[n][row] or '-':>22}" for n in names)
        print(f"{row:28}{cells}")
    json.dump(results, open(os.path.join(ROOT, "bench", "last-run.json"), "w"), indent=1)


if __name__ == "__main__":
    main()
