#!/usr/bin/env bash
# The pet's memory, first frame, resting and walking CPU beside the yardsticks that judge them
# (a minimal Qt window, the same showing Chinese text and an emoji, a plain xcb sprite, a naive
# Qt walker), measured in alternation in one run on one throw-away desktop, with their ratios.
# Builds what it needs (Release) from this tree; with BEFORE, a revision or a build folder, the
# same figures for it beside. Usage:
#   scripts/bench-compare.sh [BEFORE] [SECONDS] [ROUNDS]     (defaults: none, 20, 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=${1:-} secs=${2:-20} rounds=${3:-3}
targets=(kivomi-desktop-pet kivomi-desktop-pet-standin kv_pet_walker)
build_tree() {  # SOURCE BUILD [more targets]
  local src=$1 out=$2; shift 2
  local launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
  cmake --build "$out" --target "${targets[@]}" "$@" -j"$(nproc)" >/dev/null
}
after="$root/build/bench"
build_tree "$root" "$after" kv_reference_window kv_reference_text kv_reference_idle
if [ -n "$before" ] && [ ! -d "$before" ]; then
  sha=$(git -C "$root" rev-parse --short "$before")
  src="$root/build/bench-before-$sha/src"
  if [ ! -d "$src" ]; then git -C "$root" worktree add --detach "$src" "$sha" >/dev/null; fi
  build_tree "$src" "$root/build/bench-before-$sha/build"
  before="$root/build/bench-before-$sha/build"
fi
exec "$root/scripts/with-test-env.sh" python3 "$root/scripts/lib/bench_compare.py" \
  "$root" "$after" "$before" "$secs" "$rounds"
