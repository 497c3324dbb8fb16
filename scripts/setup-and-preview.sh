#!/usr/bin/env bash
# From a fresh Debian 12 machine to a running preview of the sample board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cmake --install build >/dev/null
exec qorin-vistel view samples/board.glb --title "Sample board" "$@"
