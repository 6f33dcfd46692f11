#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit tests, integration tests on a virtual
# X server with a private keyring and loopback services, and the Windows code under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/tests"

"$root/scripts/install-deps.sh" --test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

status=0
"$root/scripts/with-test-env.sh" ctest --test-dir "$build" --output-on-failure -j2 || status=1
if [ -x "$root/scripts/run-wine-tests.sh" ]; then
  "$root/scripts/run-wine-tests.sh" || status=1
fi
exit $status
