"""nginx as the peer of the server benches: the same /api/state bytes on a
free loopback port, with a throw-away configuration, and the port waits both
benches share."""
import os
import re
import socket
import subprocess
import sys
import time

STATE = '{"seq":0,"toggles":{"axes":true,"bottom-light":false,"ground":true,"measure":false},"view":{"hidden":[],"isolated":[],"section":{"at":0.5,"axis":"off","flip":false},"selected":null}}'
NGINX_CONF = """worker_processes 1;
daemon off;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
worker_rlimit_nofile 8192;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  client_body_temp_path {dir}/body;
  proxy_temp_path {dir}/proxy;
  fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi;
  scgi_temp_path {dir}/scgi;
  server {{
    listen 127.0.0.1:{port};
    location = /api/state {{ default_type application/json; return 200 '{state}'; }}
  }}
}}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, deadline_s=20):
    end = time.monotonic() + deadline_s
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"nothing listens on {port}")


def start_nginx(nginx, workdir):
    port = free_port()
    conf = os.path.join(workdir, "nginx.conf")
    with open(conf, "w") as f:
        f.write(NGINX_CONF.format(dir=workdir, port=port, state=STATE))
    proc = subprocess.Popen([nginx, "-p", workdir, "-c", conf, "-e", os.path.join(workdir, "error.log")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_port(port)
    return proc, port


def read_reply(sock):
    """One HTTP reply whose length its head states, or all until the peer closes."""
    data = b""
    while True:
        head_end = data.find(b"\r\n\r\n")
        if head_end >= 0:
            length = re.search(rb"(?i)content-length:\s*(\d+)", data[:head_end])
            if length and len(data) >= head_end + 4 + int(length.group(1)):
                return data
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk
