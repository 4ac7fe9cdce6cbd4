#!/usr/bin/env bash
# Runs the planted hang (kv_hung_test_probe) under Wine with a short bound and checks what it
# leaves: the program ends as a time-out, names the hung test, and wine-test prints the stacks of its
# threads with function names, among them the test's own wait.
# Usage: check_hung_test.sh PROBE.exe   (KV_TEST_OUT: where the probe's output goes)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: check_hung_test.sh PROBE.exe" >&2; exit 2; }

base=${KV_TEST_OUT:-$PWD/test-output/hung_test}
out="$base/probe"
log="$base/probe.log"
rm -rf "$out"
mkdir -p "$out"

KV_TEST_RUN= KV_TEST_OUT="$out" KV_TEST_HANG_SECONDS=3 KV_TEST_TIMEOUT=120 \
    "$repo/scripts/wine-test" "$1" >"$log" 2>&1
rc=$?
cat "$log"

fail() {
    echo "check_hung_test: $*" >&2
    exit 1
}
[ $rc -eq 124 ] || fail "the planted hang ended with $rc, not as a time-out (124)"
name=PlantedHang.EndsWithItsNameAndStacks
grep -qF "[ HUNG     ] $name still runs after 3 s" "$log" || fail "the hung test was not named"
[ -f "$out/$name.hung.png" ] || fail "no picture of the screen (the folder holds: $(ls "$out"))"
grep -qF "wine-test: the threads of the hung program:" "$log" || fail "wine-test did not print the stacks"
grep -qE "^\[ STACK    \] .*PlantedWaitForever.* at .*hung_test_probe_win\.cpp:[0-9]+" "$log" ||
    fail "the stacks do not show the test's wait by name and line"
grep -qE "^\[ STACK    \] .*TestBody.* at .*hung_test_probe_win\.cpp:[0-9]+" "$log" ||
    fail "the stacks do not show the test that called the wait"
echo "check_hung_test: the hung test was named and its stack read"
