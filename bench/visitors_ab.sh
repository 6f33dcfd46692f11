#!/usr/bin/env bash
# CPU (% of one core) of two visitors walking in beside the resting pet, against the walking
# pet and the resting one, interleaved in one run so that the load of the machine falls on
# every variant alike. Usage: bench/visitors_ab.sh BUILD_DIR [SECONDS] [ROUNDS]
# (BUILD_DIR with bin/kv_pet_walker and bin/kivomi-desktop-pet). The visitors walk the whole
# way in again and again: at each arrival the pair vanishes and the next sets off.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KV_BUILD=$1 KV_SECS=${2:-60} KV_ROUNDS=${3:-3} KV_ROOT="$root"
exec "$root/scripts/with-test-env.sh" bash -c '
  data="$XDG_DATA_HOME/example.kivomi.desktoppet"
  mkdir -p "$data"
  prefs() { printf "[General]\n%s\n" "$1" > "$data/prefs.ini"; }
  measure() { "$KV_ROOT/scripts/measure-cpu.sh" "$KV_SECS" "$@" | tail -n 1; }
  for round in $(seq 1 "$KV_ROUNDS"); do
    prefs "kv-desktop-roam=1"
    echo "round $round pet walking:   $(measure "$KV_BUILD/bin/kv_pet_walker")"
    prefs "kv-desktop-roam=0"
    echo "round $round two visitors:  $(measure "$KV_BUILD/bin/kv_pet_walker" --visitors)"
    echo "round $round pet resting:   $(measure "$KV_BUILD/bin/kivomi-desktop-pet")"
  done
'
