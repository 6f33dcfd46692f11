#!/usr/bin/env bash
# Whether the bound pet's memory stays flat over a long busy run: on a throw-away desktop with
# the local stand-in service, the program is bound once and started again bound; then for
# MINUTES it gets a notice every 30 s, a chat every 2 minutes answered with a quick phrase by
# mouse, a look change every 10 minutes, a visit every 8 minutes (watched walking in and out)
# and a trip every hour (started from the pet's menu, ended on the service, watched until the
# pet is home), while its resident memory (anonymous and file-backed) is sampled every 30 s.
# Prints start (after the first minute), peak and end.
# Usage: scripts/bench-soak.sh [BUILD_DIR] [MINUTES]   (default build/rel, 30 minutes)
# KV_SOAK_RATE=4 makes all of it four times as frequent (a visit every 2 minutes, a trip every
# 15), the service's syncs included.
# The samples, a line each, go to BUILD_DIR/soak/samples.txt (KV_SOAK_OUT picks another folder),
# the visits and trips to visits.txt and trips.txt beside them.
# For looking into growth: KV_SOAK_POLL=0.5 makes the service ask for a sync every half second
# (20 times the usual calls; by default 10 s divided by KV_SOAK_RATE), KV_SOAK_MALLINFO=1 adds
# malloc's own figures (read with gdb), KV_SOAK_WRAP="heaptrack -o FILE" runs the program under
# a tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/rel}
minutes=${2:-30}
if [ ! -x "$build/bin/kivomi-desktop-pet-standin" ] || [ ! -x "$build/bin/kv_soak_driver" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kivomi-desktop-pet-standin kv_soak_driver -j2
fi
out=${KV_SOAK_OUT:-$build/soak}
mkdir -p "$out"
rate=${KV_SOAK_RATE:-1}
export KV_BUILD="$build" KV_ROOT="$root" KV_MINUTES="$minutes" KV_OUT="$(cd "$out" && pwd)" \
  KV_SOAK_RATE="$rate" KV_SOAK_POLL="${KV_SOAK_POLL:-$(awk -v r="$rate" 'BEGIN{print 10 / r}')}"
# The desktop lasts the run, the start and the end, and the last visits watched to their end.
export KV_ENV_LIMIT=${KV_ENV_LIMIT:-$((minutes * 60 + 900))}
exec "$root/scripts/with-test-env.sh" bash -c '
  set -euo pipefail
  python3 "$KV_ROOT/tools/standin/standin.py" --port 0 --pictures-here \
    --poll-seconds "$KV_SOAK_POLL" --trips-per-day 1000 >"$TMPDIR/standin.out" 2>/dev/null &
  standin=$!
  trap "kill $standin 2>/dev/null || true" EXIT
  for _ in $(seq 1 100); do grep -q listening "$TMPDIR/standin.out" && break; sleep 0.05; done
  origin=$(grep -oE "http://127\.0\.0\.1:[0-9]+" "$TMPDIR/standin.out")
  export KV_STANDIN_ORIGIN="$origin"
  # Bound once; the measured run is a bound start.
  "$KV_ROOT/scripts/standin-bind.sh" "$KV_BUILD" "$origin" >/dev/null 2>&1
  curl -sf -X POST "$origin/_control/requests/clear" >/dev/null
  xpid=$(pgrep -n -f "Xvfb $DISPLAY" || echo 0)
  "$KV_BUILD/bin/kv_soak_driver" "$KV_BUILD/bin/kivomi-desktop-pet-standin" "$origin" \
    "$KV_MINUTES" "$KV_OUT" "$xpid"
  echo "samples: $KV_OUT/samples.txt; visits: $KV_OUT/visits.txt; trips: $KV_OUT/trips.txt"
  # What grew between the start and the end, by mapping (a library or font file, the heap,
  # anonymous memory such as malloc arenas and thread stacks).
  if [ -s "$KV_OUT/smaps-start.txt" ] && [ -s "$KV_OUT/smaps-end.txt" ]; then python3 - "$KV_OUT" <<"PY"
import re, sys
def rss(path):
    out, name = {}, None
    for line in open(path):
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            parts = line.split(None, 5)
            name = parts[5].strip() if len(parts) > 5 and parts[5].strip() else "[anonymous]"
        elif line.startswith("Rss:") and name:
            out[name] = out.get(name, 0) + int(line.split()[1])
    return out
a, b = rss(sys.argv[1] + "/smaps-start.txt"), rss(sys.argv[1] + "/smaps-end.txt")
grew = sorted(((b.get(k, 0) - a.get(k, 0), k) for k in set(a) | set(b)), reverse=True)
print("grew most from the start to the end (kB):")
for d, k in grew[:6]:
    if d: print(f"  {d:+7d}  {k}")
PY
  fi
  # The pet'"'"'s own word on its trips: its log names its mode whenever it plays or syncs.
  if [ -s "$KV_OUT/pet.log" ]; then python3 - "$KV_OUT/pet.log" <<"PY"
import re, sys
mode, left, away, home = None, 0, 0, 0
for line in open(sys.argv[1], errors="replace"):
    m = re.search(r" mode=([a-z]+)", line)
    if not m or m.group(1) == mode:
        continue
    new = m.group(1)
    left += new == "leaving"
    away += new == "away"
    home += mode in ("leaving", "away") and new not in ("leaving", "away")
    mode = new
print(f"pet log: set off on a trip {left} times (away at a sync {away}), home again {home}")
PY
  fi
'
