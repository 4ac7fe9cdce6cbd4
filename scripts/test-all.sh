#!/usr/bin/env bash
# Builds everything and runs every test layer: the portable core natively under the sanitizers
# (unit tests, bounded fuzz runs), then the Windows build under Wine (unit, win, e2e).
# Installs what is missing on a fresh Debian 12 machine. Exits non-zero on any failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/deps.sh"
. "$here/lib/build.sh"

kv_ensure_packages || { echo "test-all: installing the tools failed" >&2; exit 1; }

passed=0 failed=0 status=0
run_ctest() { # dir label
    local log="$KV_REPO_DIR/build/$2-ctest.log"
    (cd "$1" && ctest --output-on-failure -j "${KV_TEST_JOBS:-2}") 2>&1 | tee "$log"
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

echo "== native build (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
kv_build_native || { echo "test-all: the native build failed" >&2; exit 1; }
echo "== native tests"
run_ctest "$KV_REPO_DIR/build/native" native

echo "== Windows build (mingw-w64)"
kv_build_windows || { echo "test-all: the Windows build failed" >&2; exit 1; }
echo "== Windows tests under Wine"
run_ctest "$KV_REPO_DIR/build/win" windows

echo "Summary: $passed passed, $failed failed"
exit $status
