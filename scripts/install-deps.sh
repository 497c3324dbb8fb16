#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages and the
# npm registry only. Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libcli11-dev libcpp-httplib-dev nlohmann-json3-dev
          libcurl4-openssl-dev libgtest-dev libgmock-dev ca-certificates libtinygltf-dev libexpat1-dev)
[ "${WITH_TEST_TOOLS:-0}" = 1 ] && packages+=(chromium wrk python3 openssl)
# The install test checks that a fresh login bash picks up the completion script.
[ "${WITH_TEST_TOOLS:-0}" = 1 ] && packages+=(bash-completion)
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${packages[@]}" >/dev/null

# The lock files pin Babylon.js 7.54.3 and every other module exactly.
(cd viewer && npm ci --no-audit --no-fund --loglevel=error)
(cd web && npm ci --no-audit --no-fund --loglevel=error)
