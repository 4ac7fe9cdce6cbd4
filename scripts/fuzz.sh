#!/usr/bin/env bash
# Runs fuzzers of the native tree for as long as asked, outside CI's shared budget.
# Usage: fuzz.sh TARGET|all SECONDS
#   TARGET: a fuzzer's name (kv_fuzz_archive, or just archive); all: every fuzzer, one after another,
#   SECONDS each. Without arguments it lists the fuzzers.
# Builds the native tree (KV_NATIVE_DIR, default build/native) first when needed. A fuzzer starts from
# its seed corpus in a scratch folder of the build tree and leaves crash inputs there. Exits non-zero
# when any fuzzer reported a fault.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/deps.sh"
. "$here/lib/build.sh"

usage() {
    echo "usage: fuzz.sh TARGET|all SECONDS" >&2
    if [ -f "$KV_NATIVE_DIR/fuzzers.tsv" ]; then
        echo "fuzzers: $(cut -f1 "$KV_NATIVE_DIR/fuzzers.tsv" | tr '\n' ' ')" >&2
    fi
    exit 2
}
[ $# -eq 2 ] || usage
[[ $2 =~ ^[1-9][0-9]*$ ]] || usage
target=$1 seconds=$2

kv_ensure_packages || { echo "fuzz: installing the tools failed" >&2; exit 1; }
kv_configure_native || { echo "fuzz: configuring the native tree failed" >&2; exit 1; }
manifest="$KV_NATIVE_DIR/fuzzers.tsv"
[ -f "$manifest" ] || { echo "fuzz: $KV_NATIVE_DIR has no fuzzers (clang is needed)" >&2; exit 1; }

names=()
while IFS=$'\t' read -r name _; do
    if [ "$target" = all ] || [ "$target" = "$name" ] || [ "kv_fuzz_$target" = "$name" ]; then
        names+=("$name")
    fi
done <"$manifest"
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no fuzzer '$target'" >&2; usage; }

cmake --build "$KV_NATIVE_DIR" -j "$KV_JOBS" --target "${names[@]}" || { echo "fuzz: the build failed" >&2; exit 1; }

status=0
for name in "${names[@]}"; do
    IFS=$'\t' read -r _ program corpus work < <(grep -P "^\Q$name\E\t" "$manifest")
    echo "== $name for $seconds s (scratch folder $work)"
    if cmake -DFUZZER="$program" -DSEED="$corpus" -DWORK="$work" -DSECONDS="$seconds" \
        -P "$KV_REPO_DIR/cmake/KvFuzz.cmake"; then
        echo "$name: no fault"
    else
        echo "$name: FAULT; inputs in $work/artifacts" >&2
        status=1
    fi
done
exit $status
