#!/usr/bin/env python3
"""A soak of the running preview server under load and faults, on 127.0.0.1 only.

Starts `qorin-vistel view MODEL --no-tab --port 0` on a scratch copy of a
sample model, then for SOAK_SECONDS at once: wrk on "/api/state" and on the
viewer script; two clients posting toggles; one opening connections and
dropping them mid-response; one sending malformed and oversized requests;
and the previewed file deleted, replaced and restored. Every client is
bounded by time and by count. Afterwards it checks that the server still
answers, that "seq" counts every accepted toggle, that resident memory is
back near its level after a warm-up, and that no descriptor is left open
per dropped connection, and prints the figures. Exit status 1 when a check
fails.
"""
import collections
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINARY = os.environ.get("QV_BINARY", os.path.join(ROOT, "build", "qorin-vistel"))
SECONDS = float(os.environ.get("SOAK_SECONDS", "30"))
MAX_PER_CLIENT = int(os.environ.get("SOAK_MAX_REQUESTS", "200000"))
SCRIPT = "/viewer/qorin-3d-viewer.min.js"
# Resident memory may end this much above its level after the warm-up
# round and still count as back: allocator caches of 64 worker threads move
# by a few megabytes, while a leak of even 32 bytes a request shows above
# it in a 30 s soak (about 250,000 requests).
RSS_SLACK_KB = int(os.environ.get("SOAK_RSS_SLACK_KB", "8192"))

errors = collections.Counter()
counts = collections.Counter()
lock = threading.Lock()


def count(key, n=1):
    with lock:
        counts[key] += n


def error(kind):
    with lock:
        errors[kind] += 1


# ---------------------------------------------------------------- server ---

def start_server(model, home):
    env = dict(os.environ, HOME=home)
    env.pop("VSCODE_PROXY_URI", None)
    proc = subprocess.Popen([BINARY, "view", model, "--no-tab", "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    line = proc.stdout.readline().decode("utf-8", "replace")
    match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if not match:
        proc.kill()
        sys.exit(f"no ready line from {BINARY}: {line!r} {proc.stderr.read(2000)!r}")
    # The toggle log goes to stderr: drain it so the server never blocks on it.
    threading.Thread(target=drain, args=(proc.stderr, "log_lines"), daemon=True).start()
    threading.Thread(target=drain, args=(proc.stdout, None), daemon=True).start()
    return proc, int(match.group(1))


# The server's own lines other than the toggle log (a sanitizer report,
# a warning), shown when a check fails.
other_lines = collections.deque(maxlen=40)


def drain(stream, key):
    for line in stream:
        if not key:
            continue
        if line.startswith(b"[toggle]"):
            count(key)
        else:
            other_lines.append(line.decode("utf-8", "replace").rstrip())


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def open_fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def threads_of(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


# ------------------------------------------------------------ plain HTTP ---

def request(port, method, target, timeout=10.0):
    """One request on a fresh connection: (status, body) or raises OSError."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                  f"Connection: close\r\n\r\n".encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    if not head:
        raise ConnectionError("empty reply")
    return int(head.split(b" ", 2)[1]), body


# --------------------------------------------------------------- clients ---

def toggler(port, deadline, name, accepted):
    items = ["axes", "bottom-light", "ground", "measure"]
    rng = random.Random(name)
    for _ in range(MAX_PER_CLIENT):
        if time.monotonic() >= deadline:
            break
        item = rng.choice(items + ["not-an-item"])
        on = rng.choice(["true", "1", "false", "0"])
        try:
            status, body = request(port, "POST", f"/api/toggle?name={item}&on={on}")
        except OSError as e:
            error(f"{name}: {type(e).__name__}")
            continue
        reply = json.loads(body)
        count(f"{name} posts")
        if status == 200 and reply.get("ok") is True:
            accepted.append(reply["seq"])
        elif item == "not-an-item" and reply.get("ok") is False:
            count(f"{name} refused as expected")
        else:
            error(f"{name}: unexpected reply {status}")


def dropper(port, deadline):
    """Asks for the 13 MB script or the model and hangs up part-way."""
    rng = random.Random("dropper")
    for i in range(MAX_PER_CLIENT):
        if time.monotonic() >= deadline:
            break
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            target = SCRIPT if i % 2 == 0 else "/model.glb"
            s.sendall(f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            s.recv(rng.choice([1, 4096, 65536]))
            if i % 3 == 0:
                # An abortive close: the server's next write meets a reset.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            s.close()
            count("dropped mid-response")
        except OSError as e:
            error(f"dropper: {type(e).__name__}")


# (label, bytes). The toggle among them names no item, so "seq" stays
# exactly the count of the two togglers' accepted posts.
MALFORMED = [
    ("not HTTP", b"GARBAGE\r\n\r\n"),
    ("no target", b"GET\r\n\r\n"),
    ("HTTP/9.9", b"GET / HTTP/9.9\r\n\r\n"),
    ("negative length", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -5\r\n\r\n"),
    ("body never sent", b"POST /api/toggle?name=no-item&on=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        b"Content-Length: 99999999\r\n\r\nshort"),
    ("bad chunks", b"POST /api/toggle HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"),
    ("200 kB target", b"GET /" + b"a" * 200000 + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
    ("300 kB header", b"GET / HTTP/1.1\r\n" + b"X-Big: " + b"b" * 300000 + b"\r\n\r\n"),
    ("5000 headers", b"GET / HTTP/1.1\r\n" + b"".join(b"X-%d: y\r\n" % i for i in range(5000)) + b"\r\n"),
    ("TLS hello", b"\x00\xff\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + bytes(range(256))),
    ("unfinished head", b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n"),
    ("control bytes", b"GET /api/state?\x00\x01 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
]


def malformed(port, deadline):
    for i in range(MAX_PER_CLIENT):
        if time.monotonic() >= deadline:
            break
        label, payload = MALFORMED[i % len(MALFORMED)]
        # A server may rightly wait for a body it was promised, or for the
        # rest of a head (qorin-vistel closes a connection whose first head
        # has not come whole after 10 s); the client gives up sooner, as a
        # real one would.
        waits = label in ("body never sent", "TLS hello", "unfinished head")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1 if waits else 3) as s:
                s.sendall(payload)
                if payload.endswith(b"Host: 127.0.0.1\r\n"):
                    s.shutdown(socket.SHUT_WR)
                reply = s.recv(64)
            status = reply.split(b" ", 2)[1].decode() if reply.startswith(b"HTTP/") else "closed"
            count(f"malformed {label}: {status}")
        except socket.timeout:
            if waits:
                count(f"malformed {label}: held open for the rest")
            else:
                error(f"malformed {label}: no answer in 3 s")
        except OSError as e:
            # The server may hang up on an oversized request before reading it.
            count(f"malformed {label}: cut off ({type(e).__name__})")


def churner(port, deadline, model, original, replacement):
    """Deletes, replaces and restores the previewed file, checking each state."""
    step = 0
    while time.monotonic() < deadline and step < MAX_PER_CLIENT:
        state = step % 3
        if state == 0:
            os.unlink(model)
        elif state == 1:
            shutil.copyfile(replacement, model + ".new")
            os.rename(model + ".new", model)
        else:
            shutil.copyfile(original, model + ".new")
            os.rename(model + ".new", model)
        expected = [500, 200, 200][state]
        try:
            status, body = request(port, "GET", "/model.glb")
            if status != expected:
                error(f"file churn: {status} where {expected} was due")
            elif state == 0 and not body.startswith(b"read err: "):
                error("file churn: 500 without read err")
            elif state == 1 and body != open(replacement, "rb").read():
                error("file churn: replaced file not served")
            else:
                count(f"file churn {['deleted', 'replaced', 'restored'][state]}")
        except OSError as e:
            error(f"file churn: {type(e).__name__}")
        step += 1
        time.sleep(0.05)
    if not os.path.exists(model) or open(model, "rb").read() != open(original, "rb").read():
        shutil.copyfile(original, model)


# ------------------------------------------------------------------- wrk ---

def run_wrk(port, path, connections, seconds):
    return subprocess.Popen(["wrk", "-t1", f"-c{connections}", f"-d{int(seconds)}s", "--timeout", "10s",
                             f"http://127.0.0.1:{port}{path}"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def wrk_figures(output):
    figures = {}
    m = re.search(r"(\d+) requests in", output)
    figures["requests"] = int(m.group(1)) if m else 0
    m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", output)
    if m:
        for kind, n in zip(["connect", "read", "write", "timeout"], m.groups()):
            figures[f"socket {kind}"] = int(n)
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", output)
    figures["non-2xx"] = int(m.group(1)) if m else 0
    m = re.search(r"Requests/sec:\s+([\d.]+)", output)
    figures["req/s"] = float(m.group(1)) if m else 0.0
    return figures


# ------------------------------------------------------------------ main ---

def main():
    if not shutil.which("wrk"):
        sys.exit("wrk is needed (apt-get install wrk)")
    scratch = tempfile.mkdtemp(prefix="qv-soak-")
    try:
        return soak(scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def run_mix(port, pid, seconds, model, original, replacement):
    """All the clients at once for `seconds`: (wrk outputs, accepted seqs, peak RSS)."""
    deadline = time.monotonic() + seconds
    wrks = {"/api/state": run_wrk(port, "/api/state", 8, seconds),
            SCRIPT: run_wrk(port, SCRIPT, 4, seconds)}
    accepted = {"toggler-1": [], "toggler-2": []}
    clients = [threading.Thread(target=toggler, args=(port, deadline, n, accepted[n])) for n in accepted]
    clients += [threading.Thread(target=dropper, args=(port, deadline)),
                threading.Thread(target=malformed, args=(port, deadline)),
                threading.Thread(target=churner, args=(port, deadline, model, original, replacement))]
    peak_rss = rss_kb(pid)
    for c in clients:
        c.start()
    while any(c.is_alive() for c in clients):
        peak_rss = max(peak_rss, rss_kb(pid))
        time.sleep(0.5)
    return {path: w.communicate()[0] for path, w in wrks.items()}, accepted, peak_rss


def soak(scratch):
    original = os.path.join(ROOT, "samples", "board.glb")
    replacement = os.path.join(ROOT, "samples", "box.glb")
    model = os.path.join(scratch, "model.glb")
    shutil.copyfile(original, model)
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    proc, port = start_server(model, home)
    pid = proc.pid
    try:
        start_rss, start_fds = rss_kb(pid), open_fds(pid)
        # Warm-up: a short round of the same mix, so the worker threads and
        # the allocator's per-thread caches exist before "before" is taken;
        # what the soak adds beyond that is what it kept.
        run_mix(port, pid, min(5.0, SECONDS), model, original, replacement)
        counts.clear()
        errors.clear()
        time.sleep(2)
        base_rss, base_fds, base_threads = rss_kb(pid), open_fds(pid), threads_of(pid)
        seq_before = json.loads(request(port, "GET", "/api/state")[1])["seq"]

        wrk_out, accepted, peak_rss = run_mix(port, pid, SECONDS, model, original, replacement)
        time.sleep(12)  # let connections still held for the rest of a head reach their limit
        end_rss, end_fds, end_threads = rss_kb(pid), open_fds(pid), threads_of(pid)

        status, body = request(port, "GET", "/api/state")
        state = json.loads(body)
        page_status, _ = request(port, "GET", "/")
        alive = proc.poll() is None and status == 200 and page_status == 200
        n_accepted = sum(len(a) for a in accepted.values())
        seqs = sorted(s for a in accepted.values() for s in a)
        seq_ok = state["seq"] - seq_before == n_accepted and seqs == list(range(seq_before + 1, state["seq"] + 1))
        fds_ok = end_fds <= base_fds
        rss_ok = end_rss <= base_rss + RSS_SLACK_KB

        print(f"soak: {SECONDS:.0f} s against 127.0.0.1:{port} ({os.path.relpath(BINARY, ROOT)})")
        print("requests served:")
        for path, out in wrk_out.items():
            f = wrk_figures(out)
            extra = ", ".join(f"{k} {v}" for k, v in f.items() if k not in ("requests", "req/s") and v)
            print(f"  wrk {path:32} {f['requests']:>8} ({f['req/s']:.0f}/s){'; errors: ' + extra if extra else ''}")
        for key in sorted(counts):
            if key != "log_lines":
                print(f"  {key:40} {counts[key]:>8}")
        print("errors by kind:" + ("" if errors else " none"))
        for key in sorted(errors):
            print(f"  {key:40} {errors[key]:>8}")
        print(f"toggles: {n_accepted} accepted, seq {seq_before} -> {state['seq']}, "
              f"{counts['log_lines']} log lines")
        print(f"memory (VmRSS): {start_rss} kB at start, {base_rss} kB after warm-up, {peak_rss} kB peak, "
              f"{end_rss} kB after")
        served = sum(wrk_figures(out)["requests"] for out in wrk_out.values()) + sum(
            v for k, v in counts.items() if k != "log_lines")
        print(f"memory kept: {end_rss - base_rss} kB over {served} requests "
              f"({(end_rss - base_rss) * 1024 / max(served, 1):.1f} bytes a request)")
        print(f"open descriptors: {start_fds} at start, {base_fds} after warm-up, {end_fds} after; "
              f"threads {base_threads} -> {end_threads}")
        checks = {"server still answers": alive, "seq counts every accepted toggle": seq_ok,
                  "memory back near where it started": rss_ok, "no descriptor left per dropped connection": fds_ok,
                  "no client error": not errors}
        for name, ok in checks.items():
            print(f"  [{'ok' if ok else 'FAIL'}] {name}")
        if not all(checks.values()) and other_lines:
            print("the server's last other lines on stderr:")
            for line in other_lines:
                print(f"  {line}")
        return 0 if all(checks.values()) else 1
    finally:
        proc.send_signal(signal.SIGINT)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    sys.exit(main())
