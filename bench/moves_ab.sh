#!/usr/bin/env bash
# CPU of the walking pet (and of the X server) with the X11 shell's move tricks and without,
# interleaved in one run so that the load of the machine falls on every variant alike.
# Usage: bench/moves_ab.sh BUILD_DIR [SECONDS] [ROUNDS]  (BUILD_DIR with bin/kv_pet_walker)
# Variants: muted (quiet moves and muted notices, the program's own), quiet (quiet moves
# only), qt (Qt's own move).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KV_BUILD=$1 KV_SECS=${2:-30} KV_ROUNDS=${3:-4} KV_ROOT="$root"
exec "$root/scripts/with-test-env.sh" bash -c '
  data="$XDG_DATA_HOME/example.kivomi.desktoppet"
  mkdir -p "$data"
  printf "[General]\nkv-desktop-roam=1\n" > "$data/prefs.ini"
  for round in $(seq 1 "$KV_ROUNDS"); do
    for v in muted quiet qt; do
      echo "round $round $v $("$KV_ROOT/scripts/measure-cpu.sh" "$KV_SECS" "$KV_BUILD/bin/kv_pet_walker" --moves=$v | tail -n 1)"
    done
  done
'
