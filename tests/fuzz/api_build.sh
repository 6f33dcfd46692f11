#!/bin/sh
# Builds the service-client fuzz target with clang 14 and libFuzzer (not part of the default
# build). Usage: tests/fuzz/api_build.sh [out-dir]; then run e.g.
#   <out-dir>/api_fuzz -max_total_time=600 -max_len=65536 <out-dir>/api_corpus
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/build-fuzz-api}
mkdir -p "$out/api_corpus"
cp "$root"/tests/fuzz/api_seeds/* "$out/api_corpus/" 2>/dev/null || true
clang++-14 -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root" $(pkg-config --cflags Qt6Core) \
  "$root/tests/fuzz/api_fuzz.cpp" "$root/ui/api/protocol.cpp" \
  "$root/ui/api/service_records.cpp" "$root/ui/api/notice_records.cpp" "$root/common/records.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/api_fuzz"
echo "$out/api_fuzz"
