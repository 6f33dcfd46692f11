#!/usr/bin/env bash
# Builds and runs the libFuzzer target for the request proxy's checks (clang 14 with
# libclang-rt-14-dev). Not part of the CMake build. Usage: run_proxy_fuzz.sh [seconds] [outdir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
secs=${1:-600}
out=${2:-/tmp/kv-fuzz-proxy}
mkdir -p "$out/corpus"
clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root" "$here/proxy_checks_fuzz.cpp" "$root/native/proxy/request_checks.cpp" \
  -o "$out/proxy_checks_fuzz"
# A few seeds near the interesting edges.
printf '\x00/api/desktopPet/sync?v=&cursor=0' >"$out/corpus/path"
printf '\x01../x' >"$out/corpus/dots"
printf '\x02GET' >"$out/corpus/get"
printf '\x03abc\r\ndef' >"$out/corpus/crlf"
"$out/proxy_checks_fuzz" -max_total_time="$secs" -print_final_stats=1 "$out/corpus" 2>&1 |
  tee "$out/fuzz.log" | grep -E 'stat::number_of_executed_units|ERROR|Done' || true
grep -q 'ERROR' "$out/fuzz.log" && exit 1 || exit 0
