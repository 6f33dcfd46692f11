#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit tests, integration tests on a virtual
# X server with a private keyring and loopback services, and the Windows code under Wine.
# Prints how long each phase took; every phase has a time limit, so the run always ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/tests"
logs=$(mktemp -d /tmp/kv-test-logs.XXXXXX)
run_started=$SECONDS

phases=()
phase_started=0
phase() { phase_name=$1; phase_started=$SECONDS; echo "== $1"; }
phase_done() {
  local took=$((SECONDS - phase_started))
  phases+=("$(printf '%-28s %3d min %2d s' "$phase_name" $((took / 60)) $((took % 60)))")
  echo "== $phase_name: $((took / 60)) min $((took % 60)) s"
}

phase "dependencies"
"$root/scripts/install-deps.sh" --test
phase_done
# The Windows program needs its cross tool chain, which a machine without one builds first: most
# of an hour on two cores. It starts now at the lowest priority and takes what the Linux build and
# tests leave idle (they wait on X servers and timers much of the time). KV_WIN_PROGRAM=0 skips
# the Windows program. Its own session, so that giving up on it ends the whole build.
win_program=${KV_WIN_PROGRAM:-1}
if [ "$win_program" = 1 ]; then
  setsid nice -n 19 "$root/scripts/win/build-toolchain.sh" >"$logs/toolchain.log" 2>&1 &
  toolchain=$!
fi
phase "build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
phase_done

status=0
# Formatting first: a failure makes the run red, and the tests still run for the log.
phase "format"
format=clean
"$root/scripts/check-format.sh" || { format="NOT clean"; status=1; }
phase_done
phase "ctest"
KV_ENV_LIMIT=2400 "$root/scripts/with-test-env.sh" ctest --test-dir "$build" --output-on-failure -j2 2>&1 \
  | tee "$logs/ctest.log" || { status=1; ctest_rc=1; }
phase_done
phase "wine unit tests"
timeout -k 10 900 "$root/scripts/run-wine-tests.sh" 2>&1 | tee "$logs/wine.log" || { status=1; wine_rc=1; }
phase_done
# The window-manager matrix: the scene script once under each other manager (the openbox run
# is part of the suite above), about half a minute each. kwin joins where it is installed
# (kwin-x11 brings most of KDE along, so the test dependencies leave it out). KV_WMS picks others.
phase "window-manager matrix"
default_wms="xfwm4 fluxbox icewm i3 mutter marco none"
command -v kwin_x11 >/dev/null && default_wms="$default_wms kwin"
# Each manager's run counts as one test: a failed scene, or a desktop that had to kill one of
# its processes (a manager hanging on SIGTERM), fails it.
wm_passed=0 wm_failed=0
for wm in ${KV_WMS:-$default_wms}; do
  echo "== window manager: $wm"
  if KV_WM=$wm KV_ENV_LIMIT=300 "$root/scripts/with-test-env.sh" ctest --test-dir "$build" \
      -R '^wm_scene_test$' --output-on-failure 2>&1 | tee "$logs/wm.log" \
      && grep -q "100% tests passed" "$logs/wm.log"; then
    wm_passed=$((wm_passed + 1))
  else
    status=1 wm_failed=$((wm_failed + 1))
    echo "window manager $wm: failed" >&2
  fi
done
phase_done

# The whole Windows program and its installer under Wine; last, so that a tool chain still being
# built has had the window-manager matrix's idle time too. The wait for it ends at the run's
# 80th minute (KV_TOOLCHAIN_DEADLINE, seconds from the start), inside CI's 90 minutes.
if [ "$win_program" = 1 ]; then
  phase "windows tool chain wait"
  deadline=$((run_started + ${KV_TOOLCHAIN_DEADLINE:-4800}))
  while kill -0 "$toolchain" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 5; done
  toolchain_ok=1
  if kill -0 "$toolchain" 2>/dev/null; then
    echo "windows tool chain: still being built after $(( (SECONDS - run_started) / 60 )) minutes of this run; given up (the scenes count as failed)" >&2
    kill -TERM -- -"$toolchain" 2>/dev/null || true
    sleep 5
    kill -KILL -- -"$toolchain" 2>/dev/null || true
    toolchain_ok=0
  elif ! wait "$toolchain"; then
    echo "windows tool chain: the build failed; the end of its log:" >&2
    tail -n 40 "$logs/toolchain.log" >&2
    toolchain_ok=0
  fi
  phase_done
  phase "windows scenes"
  if [ "$toolchain_ok" = 1 ]; then
    KV_ENV_LIMIT=900 timeout -k 10 1500 "$root/scripts/win/test-program.sh" 2>&1 \
      | tee "$logs/winprog.log" || { status=1; winprog_rc=1; }
  else
    echo "windows program: not run, no tool chain" | tee "$logs/winprog.log"
  fi
  phase_done
else
  echo "windows program: not run (KV_WIN_PROGRAM=0)" | tee "$logs/winprog.log"
fi

# Wine writes CRLF line ends.
sed -i 's/\r$//' "$logs/ctest.log" "$logs/wine.log" "$logs/winprog.log"
# One closing line over the runners: CTest counts test programs, GoogleTest under Wine and the
# Windows program's scenes count test cases, the window-manager matrix one per manager.
read -r c_total c_failed < <(sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2 \1/p' "$logs/ctest.log" | tail -n 1)
w_passed=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\./\1/p' "$logs/wine.log" | tail -n 1)
w_failed=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:/\1/p' "$logs/wine.log" | tail -n 1)
p_total=$(sed -nE 's/^Ran ([0-9]+) tests? in .*/\1/p' "$logs/winprog.log" | tail -n 1)
p_failed=0
if line=$(grep -E '^FAILED \(' "$logs/winprog.log" | tail -n 1); then
  for n in $(echo "$line" | grep -oE '(failures|errors)=[0-9]+' | cut -d= -f2); do
    p_failed=$(( p_failed + n ))
  done
fi
passed=$(( ${c_total:-0} - ${c_failed:-0} + ${w_passed:-0} + ${p_total:-0} - p_failed + ${wm_passed:-0} ))
failed=$(( ${c_failed:-0} + ${w_failed:-0} + p_failed + ${wm_failed:-0} ))
# A runner that failed with no failed test of its own (its desktop killed a process, it ran out
# of time, it did not build) counts as one failed test, so the closing line never says 0 failed
# for a red run.
[ -n "${ctest_rc:-}" ] && [ -n "${c_total:-}" ] && [ "${c_failed:-0}" = 0 ] && failed=$((failed + 1))
[ -n "${wine_rc:-}" ] && [ -n "${w_passed:-}" ] && [ -z "${w_failed:-}" ] && failed=$((failed + 1))
[ -n "${winprog_rc:-}" ] && [ "$p_failed" = 0 ] && [ -n "${p_total:-}" ] && failed=$((failed + 1))
if [ "$win_program" = 1 ] && [ -z "${p_total:-}" ]; then
  failed=$(( failed + 1 ))
  status=1
fi
if [ -z "${c_total:-}" ] || [ -z "${w_passed:-}${w_failed:-}" ]; then
  failed=$(( failed + 1 ))  # a runner that printed no summary did not run
  status=1
fi
rm -rf "$logs"
echo "phases:"
printf '  %s\n' "${phases[@]}"
echo "  $(printf '%-28s %3d min %2d s' "whole run" $(( (SECONDS - run_started) / 60 )) $(( (SECONDS - run_started) % 60 )))"
echo "format: $format"
# The closing line stands alone, as test runners print it.
echo "tests: $passed passed, $failed failed"
exit $status
