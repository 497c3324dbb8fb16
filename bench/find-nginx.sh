# Sourced by the server benches: sets `nginx` to Debian's nginx, the one on
# PATH or else its package unpacked into bench/.tools (apt-get download;
# nothing is installed system-wide and no service starts).
nginx=$(command -v nginx || true)
if [ -z "$nginx" ]; then
  tools=$PWD/bench/.tools
  nginx=$tools/nginx/usr/sbin/nginx
  if [ ! -x "$nginx" ]; then
    mkdir -p "$tools/nginx"
    (cd "$tools" && { apt-get download nginx >/dev/null 2>&1 || { apt-get update -qq && apt-get download nginx >/dev/null; }; } &&
      dpkg -x nginx_*.deb nginx && rm -f nginx_*.deb)
  fi
fi
