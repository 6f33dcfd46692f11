#!/usr/bin/env bash
# Two builds of the running pet side by side: resting and walking CPU (% of one core), the X
# server's share and resident memory, measured in alternation so that both see the same load
# on this shared machine; then the first frame of each. Usage:
#   scripts/bench-compare.sh BEFORE_BUILD AFTER_BUILD [SECONDS] [ROUNDS]
# Each build dir needs bin/kivomi-desktop-pet and bin/kv_pet_walker (a Release build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KV_A="$1" KV_B="$2" KV_SECS="${3:-30}" KV_ROUNDS="${4:-3}" KV_ROOT="$root"
exec "$root/scripts/with-test-env.sh" bash -c '
  data="$XDG_DATA_HOME/example.kivomi.desktoppet"
  mkdir -p "$data"
  prefs() { printf "[General]\n%s\n" "$1" > "$data/prefs.ini"; }
  one() { "$KV_ROOT/scripts/measure-cpu.sh" "$KV_SECS" "$@" | tail -n 1; }
  for r in $(seq 1 "$KV_ROUNDS"); do
    for side in A B; do
      b=$([ $side = A ] && echo "$KV_A" || echo "$KV_B")
      prefs "kv-desktop-roam=0"
      echo "round $r $side resting: $(one "$b/bin/kivomi-desktop-pet")"
      prefs "kv-desktop-roam=1"
      echo "round $r $side walking: $(one "$b/bin/kv_pet_walker")"
    done
  done
  for side in A B; do
    b=$([ $side = A ] && echo "$KV_A" || echo "$KV_B")
    for i in 1 2 3; do
      rm -f "$data/logs/pet.log"
      start=$(date +%s%3N)
      "$b/bin/kivomi-desktop-pet" & pid=$!
      for _ in $(seq 1 100); do grep -q "first frame" "$data/logs/pet.log" 2>/dev/null && break; sleep 0.05; done
      kill $pid; wait $pid 2>/dev/null || true
      at=$(grep -m1 "first frame" "$data/logs/pet.log" | grep -oE "^[0-9]{13}")
      echo "$side first frame: $((at - start)) ms after launch"
    done
  done
'
