#!/usr/bin/env bash
# Builds and runs the benchmarks. Not part of test-all.sh or CI: the numbers are for people to read.
#
#   scripts/bench.sh                      the native benchmarks (Google Benchmark) in a release tree
#   scripts/bench.sh wine [options...]    the same, then the hotkey-to-text benchmark under Wine;
#                                         options go to the driver, e.g. --presses 100 --starts 20
#
# The native benchmarks build in build/bench-native (or KV_BENCH_NATIVE_DIR: clang, -O3, no
# sanitizers, no fuzzer coverage), apart from the sanitizer tree of the tests. The Wine benchmark
# builds in the Windows tree (build/win, or KV_WIN_DIR) and measures that tree's program folder
# (KV_DIST_DIR when given): Keyvane.exe against the bare program, in one session of the Wine harness.
# KV_BENCH_TIME_LIMIT bounds that run (seconds, default 3600). Installs what is missing (Debian 12).
# Exits non-zero when a build or a benchmark failed, or when a press failed or left a modifier down.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/deps.sh"
. "$here/lib/build.sh"

run_wine=0
if [ "${1:-}" = "wine" ]; then
    run_wine=1
    shift
fi

kv_ensure_packages || { echo "bench: installing the tools failed" >&2; exit 1; }

status=0
native_dir=${KV_BENCH_NATIVE_DIR:-$KV_REPO_DIR/build/bench-native}
echo "== native benchmarks (release tree $native_dir)"
if cmake -S "$KV_REPO_DIR" -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKV_SANITIZE=OFF -DKV_FUZZ=OFF >/dev/null &&
    cmake --build "$native_dir" -j "$KV_JOBS" --target kv_benchmarks; then
    found=0
    while IFS= read -r program; do
        found=1
        echo "-- $(basename "$program")"
        "$program" || { echo "bench: $program failed" >&2; status=1; }
    done < <(find "$native_dir/tests/bench" -type f -name 'kv_bench_*' -perm -u+x | sort)
    [ $found -eq 1 ] || { echo "bench: no native benchmark was built (Google Benchmark missing?)" >&2; status=1; }
else
    echo "bench: the native benchmarks did not build" >&2
    status=1
fi

if [ $run_wine -eq 1 ]; then
    win_dir=${KV_WIN_DIR:-$KV_REPO_DIR/build/win}
    echo "== hotkey-to-text benchmark under Wine (Windows tree $win_dir)"
    configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$KV_REPO_DIR/cmake/mingw-w64-x86_64.cmake")
    # The program folder: KV_DIST_DIR when given; a new tree other than build/win gets one of its own.
    if [ -n "${KV_DIST_DIR:-}" ]; then
        configure+=(-DKV_DIST_DIR="$KV_DIST_DIR")
    elif [ "$win_dir" != "$KV_REPO_DIR/build/win" ] && [ ! -f "$win_dir/CMakeCache.txt" ]; then
        configure+=(-DKV_DIST_DIR="$win_dir/dist")
    fi
    if cmake -S "$KV_REPO_DIR" -B "$win_dir" -G Ninja "${configure[@]}" >/dev/null &&
        cmake --build "$win_dir" -j "$KV_JOBS" --target kv_wine_bench; then
        dist=$(sed -n 's/^KV_DIST_DIR:PATH=//p' "$win_dir/CMakeCache.txt")
        (
            . "$here/lib/wine-harness.sh"
            trap 'kv_wine_session_stop' EXIT
            trap 'exit 130' INT TERM
            kv_wine_session_start || { echo "bench: could not start a Wine session" >&2; exit 1; }
            export KV_DIST_DIR="$dist"
            kv_wine_exec "${KV_BENCH_TIME_LIMIT:-3600}" "$win_dir/tests/bench/wine/kv_bench_driver.exe" "$@"
            rc=$?
            [ $rc -eq 124 ] && echo "bench: the Wine benchmark ran past its time limit" >&2
            exit $rc
        )
        rc=$?
        [ $rc -eq 0 ] || { echo "bench: the Wine benchmark ended with $rc" >&2; status=1; }
    else
        echo "bench: the Wine benchmark did not build" >&2
        status=1
    fi
fi
exit $status
