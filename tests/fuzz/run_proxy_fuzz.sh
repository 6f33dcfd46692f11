#!/usr/bin/env bash
# Builds and runs the libFuzzer target for the request proxy's checks (clang 14 with
# libclang-rt-14-dev, Qt 6 Core and Network). Accepted paths are sent to a loopback server.
# Not part of the CMake build. Usage: run_proxy_fuzz.sh [seconds] [outdir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
secs=${1:-600}
out=${2:-/tmp/kv-fuzz-proxy}
mkdir -p "$out/corpus"
clang++-14 -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root" $(pkg-config --cflags Qt6Core Qt6Network) "$here/proxy_checks_fuzz.cpp" \
  "$root/native/proxy/request_checks.cpp" "$root/native/proxy/request_url.cpp" \
  $(pkg-config --libs Qt6Core Qt6Network) -o "$out/proxy_checks_fuzz"
# A few seeds near the interesting edges.
printf '\x00/api/desktopPet/sync?v=&cursor=0&open=n1%%2Cn2&av=1.0.9' >"$out/corpus/path"
printf '\x01../x' >"$out/corpus/dots"
printf '\x01%%2e%%2e/user' >"$out/corpus/encoded-dots"
printf '\x01a%%2Fb%%5C' >"$out/corpus/encoded-slashes"
printf '\x01pet#/../x' >"$out/corpus/fragment"
printf '\x01pet?x=%%2E%%7E%%252e' >"$out/corpus/query-escapes"
printf '\x01./a//b' >"$out/corpus/segments"
printf '\x01chat/recent?id=%%E4%%B8%%AD%%25' >"$out/corpus/query"
printf '\x02GET' >"$out/corpus/get"
printf '\x03abc\r\ndef' >"$out/corpus/crlf"
QT_QPA_PLATFORM=offscreen "$out/proxy_checks_fuzz" -max_total_time="$secs" -print_final_stats=1 \
  -dict="$here/proxy_path.dict" "$out/corpus" 2>&1 |
  tee "$out/fuzz.log" | grep -E 'stat::number_of_executed_units|ERROR|Done|got ' || true
grep -q 'ERROR' "$out/fuzz.log" && exit 1 || exit 0
