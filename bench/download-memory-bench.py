"""Peak memory of a download: qorin-vistel view URL beside curl -o URL."""
import http.server
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

QV = os.environ.get("QV_BINARY") or os.path.abspath("build/qorin-vistel")
MB = int(os.environ.get("BENCH_MB", "256"))


TIME = shutil.which("time") or "/usr/bin/time"


def timed(command, env=None, until_ready=False):
    """Peak resident memory (GNU time's %M, kilobytes) and seconds of one
    command; with until_ready, the command (a preview) is ended by SIGTERM
    once it prints its ready line."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.monotonic()
        p = subprocess.Popen([TIME, "-f", "%M", "-o", report.name] + command, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=env)
        if until_ready:
            p.stdout.readline()
        seconds = time.monotonic() - start
        if until_ready:
            with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
                os.kill(int(f.read().split()[0]), signal.SIGTERM)
        p.communicate()
        if not until_ready:
            seconds = time.monotonic() - start
        return int(report.read().split()[-1]), seconds


def main():
    work = tempfile.mkdtemp(prefix="qv-dlbench-")
    try:
        served = os.path.join(work, "served")
        os.mkdir(served)
        with open(os.path.join(served, "big.glb"), "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(MB):
                f.write(chunk)
        handler = lambda *a, **k: http.server.SimpleHTTPRequestHandler(*a, directory=served, **k)
        http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/big.glb?token=abc"
        tmp = os.path.join(work, "tmp")
        os.mkdir(tmp)
        print(f"a {MB} MB model over loopback, two cores (taskset -c 0,1); peak resident memory")
        print(f"{'client':<28}{'peak RSS':>12}{'time':>10}")
        env = dict(os.environ, TMPDIR=tmp)
        rows = (
            ("qorin-vistel view URL", [QV, "view", url, "--no-tab", "--port", "0", "--json"], True),
            ("curl -o FILE URL", ["curl", "-s", "-o", os.path.join(tmp, "curl.glb"), url], False),
        )
        for name, command, until_ready in rows:
            peak, seconds = timed(command, env, until_ready)
            print(f"{name:<28}{peak / 1024:>9.1f} MB{seconds:>9.2f}s")
        left = [n for n in os.listdir(tmp) if n.startswith("qorin-vistel-")]
        print("download left after the preview ended:", ", ".join(left) if left else "none")
        server.shutdown()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
