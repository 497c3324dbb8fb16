#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages and the
# npm registry only. Run as root on Debian 12. What is there already is left
# alone, so a second run needs no network.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libcli11-dev libmicrohttpd-dev libcpp-httplib-dev nlohmann-json3-dev
          libcurl4-openssl-dev libgtest-dev libgmock-dev ca-certificates libtinygltf-dev libexpat1-dev)
# Headless pictures draw through ANGLE on the system's OpenGL via EGL: the
# EGL loader (libegl1), Mesa's EGL (libegl-mesa0) and its drivers, llvmpipe
# among them (libgl1-mesa-dri). Without them the browser falls back to the
# slower SwiftShader.
packages+=(libegl1 libegl-mesa0 libgl1-mesa-dri)
# STEP, IGES, BREP and VRML are converted with Open CASCADE (its CMake package
# also wants TBB and the visualization libraries); the cache keys on SHA-256
# (libssl-dev). A build with -DQV_WITH_OCCT=OFF goes without Open CASCADE.
packages+=(libocct-data-exchange-dev libocct-modeling-algorithms-dev libocct-ocaf-dev
           libocct-visualization-dev libtbb-dev libssl-dev)
# Mesh formats (STL, OBJ, PLY, 3MF, COLLADA, FBX, OFF) are read with assimp.
packages+=(libassimp-dev zlib1g-dev)
# The build writes the protocol's constants with scripts/gen_protocol.py.
packages+=(python3)
# The completion tests drive the real shells; the install test checks that a
# fresh login bash picks up the completion script.
[ "${WITH_TEST_TOOLS:-0}" = 1 ] && packages+=(chromium wrk openssl zsh fish bash-completion)
# The download benchmark measures peak memory with GNU time beside curl.
[ "${WITH_TEST_TOOLS:-0}" = 1 ] && packages+=(time curl)
# The fuzz targets are built with clang and its libFuzzer runtime.
[ "${WITH_TEST_TOOLS:-0}" = 1 ] && packages+=(clang libclang-rt-14-dev)
# The mesh converters are tested on assimp's own sample files.
[ "${WITH_TEST_TOOLS:-0}" = 1 ] && packages+=(assimp-testmodels)
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The conversion tests use a few real part models of KiCad's library. Its
# package unpacks to 5.4 GB, so only those parts are taken out of it, to the
# place the package would put them.
kicad_parts=(Package_SO.3dshapes/SOIC-8_3.9x4.9mm_P1.27mm.step Package_SO.3dshapes/SOIC-8_3.9x4.9mm_P1.27mm.wrl
             Package_SO.3dshapes/SOIC-16_3.9x9.9mm_P1.27mm.step Resistor_SMD.3dshapes/R_0805_2012Metric.step)
if [ "${WITH_TEST_TOOLS:-0}" = 1 ] && [ ! -f "/usr/share/kicad/3dmodels/${kicad_parts[-1]}" ]; then
  fetched=$(mktemp -d)
  (cd "$fetched" && apt-get download -qq kicad-packages3d >/dev/null 2>&1) ||
    { apt-get update -qq && (cd "$fetched" && apt-get download -qq kicad-packages3d >/dev/null); }
  dpkg-deb --fsys-tarfile "$fetched"/kicad-packages3d_*.deb |
    tar -x -C / "${kicad_parts[@]/#/./usr/share/kicad/3dmodels/}"
  rm -rf "$fetched"
fi

# The lock files pin Babylon.js 7.54.3 and every other module exactly.
npm_ci() {
  node ../scripts/modules-match-lock.mjs || npm ci --no-audit --no-fund --loglevel=error
}
(cd viewer && npm_ci)
(cd web && npm_ci)
