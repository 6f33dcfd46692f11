#!/usr/bin/env bash
# Cross-builds the Qt-free Windows code and its tests with MinGW-w64 (wintests/) and runs them
# under Wine. Exits non-zero when the build or any test fails. Extra arguments go to the test
# executable (e.g. --gtest_filter=...). Env: KV_WINE_BUILD (build folder), KV_JOBS,
# KV_W32_AREAS (build only these areas, e.g. "observe;windows"; default all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_WINE_BUILD:-$root/build/wine}
wine=${KV_WINE:-/usr/lib/wine/wine64}
wineserver=${KV_WINESERVER:-/usr/lib/wine/wineserver64}

for tool in x86_64-w64-mingw32-g++-posix "$wine" "$wineserver"; do
  command -v "$tool" >/dev/null || { echo "run-wine-tests: $tool is missing" >&2; exit 2; }
done

cmake -S "$root/wintests" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DKV_W32_AREAS="${KV_W32_AREAS:-}" >/dev/null
cmake --build "$build" -j"${KV_JOBS:-2}"

# A throw-away Wine prefix and home; a crash must be a failure, not a debugger session.
tmp=$(mktemp -d /tmp/kv-wine.XXXXXX)
export HOME="$tmp/home" WINEPREFIX="$tmp/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
mkdir -p "$HOME" "$WINEPREFIX"
# Every wait for Wine has a limit.
cleanup() {
  timeout -k 5 20 "$wineserver" -k 2>/dev/null || true
  timeout 20 "$wineserver" -w 2>/dev/null || echo "run-wine-tests: Wine's processes did not end within 20 s" >&2
  rm -rf "$tmp"
}
trap cleanup EXIT

# Make the prefix first; without an X display Wine's windows go to its null graphics driver,
# which the desktop process only picks up when it starts afresh.
if [ -z "${DISPLAY:-}" ]; then
  timeout -k 5 180 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
else
  timeout -k 5 180 "$wine" wineboot -i >/dev/null 2>&1 || true
fi
timeout -k 5 20 "$wineserver" -k 2>/dev/null || true
timeout 30 "$wineserver" -w 2>/dev/null || true
"$wineserver" -p

status=0
timeout -k 10 "${KV_WINE_TEST_LIMIT:-600}" "$wine" "$build/kv_w32_tests.exe" --gtest_color=no "$@" || status=$?
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "run-wine-tests: the tests did not end within ${KV_WINE_TEST_LIMIT:-600} s; ended" >&2
fi
if [ "$status" -ne 0 ]; then echo "run-wine-tests: tests failed (exit $status)" >&2; fi
exit "$status"
