#!/usr/bin/env bash
# Builds kvserver and its benchmark in an optimised tree without sanitizers and runs the benchmark.
# The numbers are for people to read; nothing is asserted.
#
#   tests/bench/server/run_server_bench.sh [--seconds S] [--macros N]
#
# KV_SERVER_BENCH_DIR: the build tree (default build/probe-release). At most 2 parallel jobs.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../../.." && pwd)
tree=${KV_SERVER_BENCH_DIR:-$repo/build/probe-release}
cmake -S "$repo" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_SANITIZE=OFF -DKV_FUZZ=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$tree" -j 2 --target kvserver kv_bench_server
exec "$tree/tests/bench/server/kv_bench_server" "$@"
