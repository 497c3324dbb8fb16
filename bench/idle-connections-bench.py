"""What waiting connections cost a new request: qorin-vistel's preview beside
nginx in the same run. For each count, that many connections are opened and
left waiting (half never send a byte, half were answered once and kept
open), or left sending a request line they never finish; then new
connections ask for /api/state one after another and each is timed from
connect to the last byte of the reply. Run by idle-connections-bench.sh."""

import os
import re
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from nginx_peer import read_reply, start_nginx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QV = os.environ.get("QV_BINARY", os.path.join(ROOT, "build", "qorin-vistel"))
NGINX = os.environ["NGINX"]
COUNTS = [int(n) for n in os.environ.get("BENCH_IDLE", "0 64 200 1000").split()]
SLOW_COUNTS = [int(n) for n in os.environ.get("BENCH_SLOW", "64 200").split()]
REQUESTS = int(os.environ.get("BENCH_REQUESTS", "100"))
# A request that takes longer is counted as this long and the run goes on.
GIVE_UP_S = 60.0

def start_qorin_vistel():
    proc = subprocess.Popen([QV, "view", os.path.join(ROOT, "samples", "board.glb"), "--no-tab"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    match = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not match:
        proc.kill()
        sys.exit(f"no ready line from {QV}: {line!r}")
    return proc, int(match.group(1))


def timed_request(port):
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=GIVE_UP_S) as s:
            s.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            if not read_reply(s).startswith(b"HTTP/1.1 200"):
                return None
    except OSError:
        return GIVE_UP_S * 1000
    return (time.monotonic() - start) * 1000


def open_waiting(port, count, kind):
    socks = []
    for i in range(count):
        s = socket.create_connection(("127.0.0.1", port))
        if kind == "slow":
            s.sendall(b"GET /api/st")
        elif i % 2 == 1:
            s.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            read_reply(s)
        socks.append(s)
    return socks


def measure(port, count, kind):
    waiting = open_waiting(port, count, kind)
    try:
        times = [timed_request(port) for _ in range(REQUESTS)]
    finally:
        for s in waiting:
            s.close()
    if any(t is None for t in times):
        return None
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.95) - 1 if len(times) >= 20 else -1], times[-1]


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    need = 2 * max(COUNTS + SLOW_COUNTS) + 100
    if hard < need:
        sys.exit(f"the descriptor limit ({hard}) is below the {need} this run needs")
    with tempfile.TemporaryDirectory(prefix="qv-idle-bench-") as workdir:
        qv, qv_port = start_qorin_vistel()
        nginx, nginx_port = start_nginx(NGINX, workdir)
        try:
            servers = [("qorin-vistel", qv_port), ("nginx", nginx_port)]
            rows = [("idle", n) for n in COUNTS] + [("slow", n) for n in SLOW_COUNTS]
            print(f"{REQUESTS} new-connection GET /api/state per row; ms from connect to the whole reply;")
            print("cost: the median minus the median with nothing waiting")
            print("waiting connections      | server       | median ms |  p95 ms |  max ms | cost ms")
            print("-------------------------|--------------|-----------|---------|---------|--------")
            alone = {}
            for name, port in servers:
                measure(port, 0, "idle")  # warm-up
                alone[name] = measure(port, 0, "idle")[0]
            for kind, count in rows:
                label = f"{count} {'idle' if kind == 'idle' else 'slow request lines'}"
                for name, port in servers:
                    result = measure(port, count, kind)
                    if result is None:
                        print(f"{label:<24} | {name:<12} | a request failed")
                        continue
                    median, p95, worst = result
                    cost = median - alone[name]
                    print(f"{label:<24} | {name:<12} | {median:9.2f} | {p95:7.2f} | {worst:7.2f} | {cost:7.2f}")
        finally:
            for proc in (qv, nginx):
                proc.terminate()
                proc.wait()


main()
