#!/usr/bin/env bash
# Builds everything and starts Keyvane under Wine: on $DISPLAY when it is set, otherwise on a
# virtual display of its own. The Wine prefix build/wine/run-prefix is kept between runs, so the
# settings and macros stay. Installs what is missing on a fresh Debian 12 machine.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/deps.sh"
. "$here/lib/build.sh"
. "$here/lib/wine-harness.sh"

kv_ensure_packages || { echo "run-keyvane: installing the tools failed" >&2; exit 1; }
kv_build_native || { echo "run-keyvane: the native build failed" >&2; exit 1; }
kv_build_windows || { echo "run-keyvane: the Windows build failed" >&2; exit 1; }

prefix="$KV_WINE_CACHE/run-prefix"
kv_wine_template || exit 1
[ -f "$prefix/system.reg" ] || cp -a "$KV_WINE_CACHE/template" "$prefix" || exit 1

trap kv_wine_session_stop_run EXIT
kv_wine_session_stop_run() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "${KV_XVFB_PID:-}" ] && kill "$KV_XVFB_PID" 2>/dev/null
    [ -n "${KV_SESSION_DIR:-}" ] && rm -rf "$KV_SESSION_DIR"
}

kv_wine_base_env
export WINEPREFIX="$prefix"
KV_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kv-run.XXXXXX")
export KV_SESSION_DIR
if [ -n "${DISPLAY:-}" ]; then
    echo "Keyvane starts on your display $DISPLAY."
else
    kv_xvfb_start || exit 1
    echo "Keyvane starts on the virtual display $DISPLAY."
    echo "To look at it:  import -window root -display $DISPLAY keyvane.png   (or: xwd -root -display $DISPLAY)"
fi
$(kv_wine_binary) "$KV_REPO_DIR/dist/Keyvane.exe" "$@"
rc=$?
echo "Keyvane ended with exit code $rc."
exit $rc
