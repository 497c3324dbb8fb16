#!/usr/bin/env bash
# A soak of the preview server under load and faults, on 127.0.0.1 only:
#   bench/soak.sh           (SOAK_SECONDS=30, SOAK_MAX_REQUESTS per client,
#                            QV_BINARY=path to soak another build)
# Prints requests served, errors by kind, memory and descriptors before and
# after; exits 1 when the server stopped answering, lost a toggle, kept
# memory or leaked descriptors. A benchmark, not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v wrk >/dev/null || { apt-get update -qq && apt-get install -y -qq wrk >/dev/null; }
[ -n "${QV_BINARY:-}" ] || [ -x build/qorin-vistel ] || scripts/build.sh
exec python3 bench/soak.py
