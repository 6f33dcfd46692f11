#!/usr/bin/env bash
# Builds the pet (Release) and starts it. Without a display it starts a virtual desktop
# (Xvfb + openbox + xcompmgr), runs the pet there and saves a screenshot.
# KV_RUN_SECONDS=N stops it after N seconds (default: run until interrupted).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target kivomi-desktop-pet -j"$(nproc)"
bin="$build/bin/kivomi-desktop-pet"
echo "Program: $bin"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  if [ -n "${KV_RUN_SECONDS:-}" ]; then exec timeout "$KV_RUN_SECONDS" "$bin"; fi
  exec "$bin"
fi

shot="$root/build/screenshot.png"
export KV_SHOT="$shot"
exec "$root/scripts/with-test-env.sh" bash -c '
  "$0" & pet=$!
  sleep 5
  import -window root "$KV_SHOT" && echo "No display here: the pet runs on virtual display $DISPLAY; screenshot saved to $KV_SHOT"
  if [ -n "${KV_RUN_SECONDS:-}" ]; then sleep "$KV_RUN_SECONDS"; kill $pet; exit 0; fi
  wait $pet' "$bin"
