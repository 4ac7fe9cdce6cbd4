#!/usr/bin/env bash
# Runs the planted failure (kv_failure_picture_probe) under Wine and checks what it leaves: a picture
# per failing expectation, named after the test, each a PNG of the whole screen that shows the
# test's magenta window as it was at the failure; and the pictures' paths in the output.
# Usage: check_failure_picture.sh PROBE.exe   (KV_TEST_OUT: where the probe's output goes)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: check_failure_picture.sh PROBE.exe" >&2; exit 2; }

base=${KV_TEST_OUT:-$PWD/test-output/failure_pictures}
out="$base/probe"
log="$base/probe.log"
rm -rf "$out"
mkdir -p "$out"

# Its own folder, also in a repeated run (KV_TEST_RUN).
KV_TEST_RUN= KV_TEST_OUT="$out" "$repo/scripts/wine-test" "$1" >"$log" 2>&1
rc=$?
cat "$log"

fail() {
    echo "check_failure_picture: $*" >&2
    exit 1
}
[ $rc -ne 0 ] || fail "the planted failure passed"
grep -q "planted failure one" "$log" || fail "the probe did not fail where it was planted"
name=PlantedFailure.LeavesPicturesOfTheScreenAsItWasThen
for picture in "$out/$name.png" "$out/$name.2.png"; do
    [ -f "$picture" ] || fail "no picture $picture (the folder holds: $(ls "$out"))"
    # The middle of the window (check failure_picture_probe_win.cpp's kPlace).
    python3 "$here/check_png.py" colour "$picture" 320 230 255 0 255 || fail "$picture does not show the window"
    grep -qF "wine-test: picture: $picture" "$log" || fail "wine-test did not name $picture"
done
[ ! -e "$out/$name.3.png" ] || fail "a third picture for two failures"
grep -q "PICTURE.*$name.png" "$log" || fail "the probe did not print the picture's path"
echo "check_failure_picture: both pictures show the window"
