#!/usr/bin/env bash
# Builds the Linux package: build/release/deb/kivomi-desktop-pet_<version>_<arch>.deb (Release,
# the same build folder as scripts/run.sh). Install it with
#   sudo apt-get install ./build/release/deb/kivomi-desktop-pet_<version>_amd64.deb
# For a release, sign it (minisign -S -s KEY -m FILE) and name it in the manifest under
# `linux-x86_64-deb`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB -B "$build/deb" >/dev/null)
ls "$build"/deb/*.deb
