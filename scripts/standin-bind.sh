#!/usr/bin/env bash
# Binds the stand-in pet program once as a person would: the bind window's code is confirmed on
# the phone, and the program ends after its first sync. The token stays in this desktop's
# keyring, so later starts are bound. Usage: scripts/standin-bind.sh BUILD_DIR STANDIN_ORIGIN
set -uo pipefail
build=$1 origin=$2
KV_STANDIN_ORIGIN="$origin" "$build/bin/kivomi-desktop-pet-standin" & pid=$!
for _ in $(seq 1 100); do
  curl -sf -X POST "$origin/_control/confirm" -d "{}" >/dev/null && break; sleep 0.1
done
for _ in $(seq 1 200); do
  curl -sf "$origin/_control/requests" | grep -q "/api/desktopPet/sync" && break; sleep 0.1
done
kill $pid; wait $pid 2>/dev/null || true
