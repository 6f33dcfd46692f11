#!/usr/bin/env bash
# The running pet's costs on a virtual desktop: CPU (% of one core) of the pet and of the
# X server, resident memory, resting and walking, against a naive reference window; and the
# time from launch to the first drawn frame; last, the pet bound to an account on the local
# stand-in service, resting (a sync every 10 s, answered "unchanged"), beside the unbound
# resting figure. Usage: scripts/bench-pet.sh [BUILD_DIR] [SECONDS]
# (SECONDS per run; each figure is measured three times)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
secs=${2:-60}
if [ ! -x "$build/bin/kv_pet_walker" ] || [ ! -x "$build/bin/kivomi-desktop-pet-standin" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kivomi-desktop-pet kv_pet_walker kv_reference_window \
    kivomi-desktop-pet-standin -j"$(nproc)"
fi
export KV_BUILD="$build" KV_SECS="$secs" KV_ROOT="$root"
exec "$root/scripts/with-test-env.sh" bash -c '
  data="$XDG_DATA_HOME/example.kivomi.desktoppet"
  mkdir -p "$data"
  prefs() { printf "[General]\n%s\n" "$1" > "$data/prefs.ini"; }
  # This machine is a VM whose accounting is noisy: three runs each, every figure shown.
  measure() {
    for _ in 1 2 3; do "$KV_ROOT/scripts/measure-cpu.sh" "$KV_SECS" "$@" | tail -n 1 | tr "\n" " "; echo -n "| "; done
  }

  echo "reference window: $(measure "$KV_BUILD/bin/kv_reference_window")"
  # The floor for a resting pet on this machine: any Qt window at the same pace and repaints.
  echo "resting floor:    $(measure "$KV_BUILD/bin/kv_reference_window" --resting)"
  prefs "kv-desktop-roam=0"
  echo "pet resting:      $(measure "$KV_BUILD/bin/kivomi-desktop-pet")"
  prefs "kv-desktop-roam=1"
  echo "pet walking:      $(measure "$KV_BUILD/bin/kv_pet_walker")"

  for i in 1 2 3; do
    rm -f "$data/logs/pet.log"
    start=$(date +%s%3N)
    "$KV_BUILD/bin/kivomi-desktop-pet" & pid=$!
    for _ in $(seq 1 100); do grep -q "first frame" "$data/logs/pet.log" 2>/dev/null && break; sleep 0.05; done
    kill $pid; wait $pid 2>/dev/null || true
    at=$(grep -m1 "first frame" "$data/logs/pet.log" | grep -oE "^[0-9]{13}")
    echo "first frame:      $((at - start)) ms after launch"
  done

  # Bound last: the token stays in the keyring of this desktop for every later start.
  python3 "$KV_ROOT/tools/standin/standin.py" --port 0 --pictures-here >"$TMPDIR/standin.out" 2>/dev/null &
  standin=$!
  for _ in $(seq 1 100); do grep -q listening "$TMPDIR/standin.out" && break; sleep 0.05; done
  origin=$(grep -oE "http://127\.0\.0\.1:[0-9]+" "$TMPDIR/standin.out")
  export KV_STANDIN_ORIGIN="$origin"
  "$KV_ROOT/scripts/standin-bind.sh" "$KV_BUILD" "$origin"
  prefs "kv-desktop-roam=0"
  echo "pet bound resting: $(measure "$KV_BUILD/bin/kivomi-desktop-pet-standin")"
  syncs=$(curl -sf "$origin/_control/requests" | grep -o "/api/desktopPet/sync" | wc -l)
  echo "stand-in answered $syncs syncs"
  kill $standin
'
