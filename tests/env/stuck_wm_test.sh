#!/usr/bin/env bash
# The test desktop ends in bounded time, with a message, when its window manager hangs on
# SIGTERM (tests/env/stuck_wm.py), and leaves none of its processes behind.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(mktemp /tmp/kv-stuck-wm.XXXXXX)
trap 'rm -f "$out"' EXIT
fail() { echo "FAILED: $*"; echo "--- its output:"; cat "$out"; exit 1; }

# A desktop of its own, even when this test runs inside one.
started=$SECONDS
env -u KV_IN_TEST_ENV -u DISPLAY -u KV_DISPLAY KV_WM="$here/stuck_wm.py" \
  timeout 60 "$root/scripts/with-test-env.sh" sh -c 'echo "inside: $DISPLAY"; sleep 1' >"$out" 2>&1
status=$?
took=$((SECONDS - started))
[ "$status" != 124 ] || fail "the test desktop was still ending after 60 s"
[ "$status" = 3 ] || fail "exit status $status, expected 3 (a process had to be killed)"
grep -q "inside: :" "$out" || fail "the command did not run"
grep -q "the window manager $here/stuck_wm.py (process [0-9]*) did not end within 5 s of SIGTERM; killed" "$out" \
  || fail "no message naming the stuck window manager"
[ "$took" -le 30 ] || fail "the desktop took $took s to end"
if pgrep -f "$here/stuck_wm.py" >/dev/null; then fail "the stuck window manager is still running"; fi
echo "the stuck window manager was killed and reported; the desktop ended after $took s"
