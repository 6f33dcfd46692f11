#!/usr/bin/env bash
# The Windows program as a user meets it, under Wine on a throw-away X desktop: built and
# packed by scripts/win/build-program.sh (pointed at the stand-in service on loopback), then
# installed, started, looked at, bound, restarted, updated over itself and uninstalled while it
# runs (tests/winprog/win_program_test.py). Env: KV_STANDIN_PORT (default 18765), KV_SHOTS (keep
# the screenshots in this folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
port=${KV_STANDIN_PORT:-18765}
build=${KV_WIN_BUILD:-$root/build/win-standin}

KV_WIN_BUILD="$build" KV_WIN_CMAKE_ARGS="-DKV_SERVICE_ORIGIN=http://127.0.0.1:$port" \
  "$root/scripts/win/build-program.sh"
setup=$(ls "$build"/KivomiDesktopPet-Setup-*.exe | head -n 1)
# A small Windows program that changes the display mode from inside Wine.
x86_64-w64-mingw32-gcc -O2 -o "$build/display_mode.exe" "$root/tests/winprog/display_mode.c"
KV_WIN_SETUP="$setup" KV_STANDIN_PORT="$port" KV_DISPLAY_MODE_EXE="$build/display_mode.exe" \
  "$root/scripts/with-test-env.sh" python3 "$root/tests/winprog/win_program_test.py"
