"""What held requests cost a plain one: qorin-vistel's preview beside nginx in
the same run. Against each server: polls held for news (GET /api/state?wait=0
on a preview whose toolbar has not changed), polls whose clients close at
once, and clients asking for reveals again and again while the editor's
stand-in takes its time; meanwhile new connections ask for /api/state one
after another, each timed from connect to the last byte of the reply. nginx
answers the same requests at once (a poll is a plain request to it, a
reveal a 404). Run by held-requests-bench.sh."""

import os
import re
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from nginx_peer import read_reply, start_nginx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QV = os.environ.get("QV_BINARY", os.path.join(ROOT, "build", "qorin-vistel"))
NGINX = os.environ["NGINX"]
HELD = int(os.environ.get("BENCH_HELD", "150"))
ABANDONED = int(os.environ.get("BENCH_ABANDONED", "100"))
REVEALS = int(os.environ.get("BENCH_REVEALS", "60"))
REVEAL_S = float(os.environ.get("BENCH_REVEAL_S", "0.3"))
REQUESTS = int(os.environ.get("BENCH_REQUESTS", "100"))
GOAL_MS = 50.0
GIVE_UP_S = 60.0

def start_qorin_vistel(workdir):
    # The editor's tool, slow as a busy editor; HOME without a project
    # folder, so every file counts as inside the workspace.
    bin_dir = os.path.join(workdir, "bin")
    os.makedirs(bin_dir)
    with open(os.path.join(bin_dir, "qorin-vscode"), "w") as f:
        f.write(f"#!/bin/sh\nsleep {REVEAL_S}\n")
    os.chmod(os.path.join(bin_dir, "qorin-vscode"), 0o755)
    env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], HOME=workdir)
    env.pop("VSCODE_PROXY_URI", None)
    proc = subprocess.Popen([QV, "view", os.path.join(ROOT, "samples", "board.glb"), "--no-tab", "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    line = proc.stdout.readline()
    match = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not match:
        proc.kill()
        sys.exit(f"no ready line from {QV}: {line!r}")
    return proc, int(match.group(1))


def request(port, head):
    with socket.create_connection(("127.0.0.1", port), timeout=GIVE_UP_S) as s:
        s.sendall(head)
        return read_reply(s)


def timed_request(port):
    start = time.monotonic()
    try:
        if not request(port, b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").startswith(b"HTTP/1.1 200"):
            return None
    except OSError:
        return GIVE_UP_S * 1000
    return (time.monotonic() - start) * 1000


POLL = b"GET /api/state?wait=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
REVEAL = b"POST /api/reveal HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"


def load(port, stop):
    """The held polls, the abandoned ones and the reveal clients; what to close after."""
    held = []
    for _ in range(HELD):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(POLL)
        held.append(s)
    for _ in range(ABANDONED):
        with socket.create_connection(("127.0.0.1", port)) as s:
            s.sendall(POLL)

    def reveal_client():
        while not stop.is_set():
            try:
                request(port, REVEAL)
            except OSError:
                pass
            stop.wait(REVEAL_S)

    clients = [threading.Thread(target=reveal_client, daemon=True) for _ in range(REVEALS)]
    for c in clients:
        c.start()
    return held, clients


def measure(port):
    stop = threading.Event()
    held, clients = load(port, stop)
    try:
        time.sleep(0.5)  # the reveal clients under way
        times = [timed_request(port) for _ in range(REQUESTS)]
    finally:
        stop.set()
        for c in clients:
            c.join()
        for s in held:
            s.close()
    if any(t is None for t in times):
        return None
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.95) - 1], times[-1]


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    cores = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory(prefix="qv-held-bench-") as workdir:
        qv, qv_port = start_qorin_vistel(workdir)
        nginx, nginx_port = start_nginx(NGINX, workdir)
        try:
            print(f"{cores} cores; {HELD} held polls, {ABANDONED} abandoned polls, {REVEALS} clients asking for "
                  f"reveals (editor's stand-in {REVEAL_S} s);")
            print(f"{REQUESTS} new-connection GET /api/state meanwhile; ms from connect to the whole reply")
            print("server       | alone median | loaded median |  p95 ms |  max ms | goal: max within 50 ms")
            print("-------------|--------------|---------------|---------|---------|-----------------------")
            for name, port in (("qorin-vistel", qv_port), ("nginx", nginx_port)):
                for _ in range(10):
                    timed_request(port)  # warm-up
                alone = statistics.median(timed_request(port) for _ in range(REQUESTS))
                result = measure(port)
                if result is None:
                    print(f"{name:<12} | a request failed")
                    continue
                median, p95, worst = result
                verdict = "met" if worst <= GOAL_MS else "MISSED"
                print(f"{name:<12} | {alone:12.2f} | {median:13.2f} | {p95:7.2f} | {worst:7.2f} | {verdict}")
        finally:
            for proc in (qv, nginx):
                proc.terminate()
                proc.wait()


main()
