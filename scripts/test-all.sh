#!/usr/bin/env bash
# Builds everything and runs every test layer: the portable core natively under the sanitizers
# (unit tests, bounded fuzz runs), then the Windows build under Wine (unit, win, e2e).
# Installs what is missing on a fresh Debian 12 machine. Exits non-zero on any failure.
# Prints the wall time of each layer, then a last line "Summary: N passed, N failed".
#
#   test-all.sh --stress N   builds the Windows tree, then runs its tests N times while two busy
#                            processes load both cores; reports each failing test with its run number
#                            and the pictures it left. Not part of CI.
#
# KV_TEST_JOBS: tests that run at the same time (default 2); every Wine test has its own prefix and
# display. KV_NATIVE_DIR, KV_WIN_DIR, KV_DIST_DIR: other build trees (see lib/build.sh).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/deps.sh"
. "$here/lib/build.sh"

usage() {
    echo "usage: test-all.sh [--stress RUNS]" >&2
    exit 2
}
stress=0
if [ $# -gt 0 ]; then
    [ $# -eq 2 ] && [ "$1" = --stress ] && [[ $2 =~ ^[1-9][0-9]*$ ]] || usage
    stress=$2
fi
jobs=${KV_TEST_JOBS:-2}

kv_ensure_packages || { echo "test-all: installing the tools failed" >&2; exit 1; }

passed=0 failed=0 status=0
layer_times=()
# Runs a layer's command and notes its wall time under `label`.
timed() { # label command...
    local label=$1 start=$SECONDS rc
    shift
    "$@"
    rc=$?
    layer_times+=("$(printf 'Time %-14s %5d s' "$label:" $((SECONDS - start)))")
    return $rc
}

# ctest in a tree; adds its counts to passed and failed. Its log goes beside the tree.
run_ctest() { # dir log
    local log=$2
    (cd "$1" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]} line p f
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -n "$line" ]; then
        f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
        p=$(( $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line") - f ))
        passed=$((passed + p)); failed=$((failed + f))
    elif [ "$rc" -ne 0 ]; then
        failed=$((failed + 1))
    fi
    [ "$rc" -eq 0 ] || status=1
}

if [ "$stress" -gt 0 ]; then
    echo "== Windows build (mingw-w64)"
    timed "Windows build" kv_build_windows || { echo "test-all: the Windows build failed" >&2; exit 1; }

    # Two processes that keep both cores busy for the whole run, ended on every way out.
    busy=()
    stop_busy() {
        local pid
        for pid in "${busy[@]}"; do
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        done
        busy=()
    }
    trap stop_busy EXIT
    trap 'exit 130' INT TERM
    for _ in 1 2; do
        sh -c 'while :; do :; done' &
        busy+=($!)
    done

    echo "== Windows tests under Wine, $stress runs, both cores busy"
    report=()
    for run in $(seq 1 "$stress"); do
        start=$SECONDS
        log="$KV_WIN_DIR/stress-run-$run.log"
        before_p=$passed before_f=$failed
        KV_TEST_RUN=$run run_ctest "$KV_WIN_DIR" "$log" >/dev/null
        # "  3 - win (Failed)" lines after "The following tests FAILED:".
        while read -r name; do
            pictures=$(find "$KV_WIN_DIR/test-output/$name/run-$run" -maxdepth 1 -name '*.png' 2>/dev/null | sort |
                tr '\n' ' ')
            report+=("Run $run: FAILED $name; pictures: ${pictures:-none}")
            echo "${report[-1]}"
        done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^\s*[0-9]+ - (\S+) .*/\1/p')
        printf 'Run %d of %d: %d passed, %d failed, %d s (log %s)\n' "$run" "$stress" \
            $((passed - before_p)) $((failed - before_f)) $((SECONDS - start)) "$log"
    done
    stop_busy
    echo "== Failures over all runs"
    [ ${#report[@]} -gt 0 ] && printf '%s\n' "${report[@]}" || echo "none"
    printf '%s\n' "${layer_times[@]}"
    echo "Summary: $passed passed, $failed failed"
    exit $status
fi

echo "== native build (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
timed "native build" kv_build_native || { echo "test-all: the native build failed" >&2; exit 1; }
echo "== native tests"
timed "native tests" run_ctest "$KV_NATIVE_DIR" "$KV_NATIVE_DIR-ctest.log"

echo "== Windows build (mingw-w64)"
timed "Windows build" kv_build_windows || { echo "test-all: the Windows build failed" >&2; exit 1; }
echo "== Windows tests under Wine"
timed "Windows tests" run_ctest "$KV_WIN_DIR" "$KV_WIN_DIR-ctest.log"

printf '%s\n' "${layer_times[@]}"
echo "Summary: $passed passed, $failed failed"
exit $status
