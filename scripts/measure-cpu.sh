#!/usr/bin/env bash
# Measures a program's CPU (% of one core) and resident memory on a virtual desktop, and the
# X server's share. Usage: scripts/measure-cpu.sh SECONDS PROGRAM [ARGS...]
# Prints: cpu_pct=.. xserver_pct=.. rss_mb=.. (run it inside scripts/with-test-env.sh).
# KV_AFTER_START: a shell command run once the program is up, before measuring.
set -euo pipefail
secs=$1; shift
"$@" & pid=$!
sleep 3  # start-up is not what we measure
# What a person would have done by now (KV_AFTER_START, e.g. move the mouse once).
if [ -n "${KV_AFTER_START:-}" ]; then bash -c "$KV_AFTER_START"; sleep 1; fi
xpid=$(pgrep -n -f "Xvfb $DISPLAY" || true)
ticks() { awk '{print $14+$15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
p0=$(ticks $pid); x0=$( [ -n "$xpid" ] && ticks $xpid || echo 0)
sleep "$secs"
p1=$(ticks $pid); x1=$( [ -n "$xpid" ] && ticks $xpid || echo 0)
rss=$(awk '/VmRSS/{print $2}' "/proc/$pid/status")
kill $pid; wait $pid 2>/dev/null || true
awk -v a=$p0 -v b=$p1 -v c=$x0 -v d=$x1 -v s=$secs -v hz=$hz -v r=$rss \
  'BEGIN{printf "cpu_pct=%.2f xserver_pct=%.2f rss_mb=%.1f\n", (b-a)*100/hz/s, (d-c)*100/hz/s, r/1024}'
