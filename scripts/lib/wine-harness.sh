# The Wine harness: every Wine test and the run command go through these functions.
#
# A session is a throwaway WINEPREFIX (copied from a prepared template), a private HOME and an
# Xvfb display of its own on a free display number. Only the session's own wineserver and Xvfb are
# ever stopped, by prefix and by process id.
#
# Source this file from bash, then:
#   kv_wine_session_start [--display :N]   sets KV_SESSION_DIR, WINEPREFIX, HOME, DISPLAY ...
#   kv_wine_exec TIMEOUT program args...   runs a Windows program in the session; returns its exit code
#   kv_wine_screenshot FILE.png            saves the session's display
#   kv_wine_session_stop                   ends the session's processes and removes its folders

KV_REPO_DIR=${KV_REPO_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
KV_WINE_CACHE=${KV_WINE_CACHE:-$KV_REPO_DIR/build/wine}

# Fixed settings for every run: no Gecko or Mono prompts, no desktop files, no crash dialog
# (a crash ends with exit status 5), quiet debug channels, and a known locale and code page.
kv_wine_base_env() {
    export WINEARCH=win64
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8 # Wine maps this to the en-US locale and ANSI code page 1252
    export no_proxy=127.0.0.1,localhost
    unset WINESERVER WINELOADER
}

kv_wine_binary() {
    if command -v wine64 >/dev/null 2>&1; then echo wine64; else echo wine; fi
}

kv_log() { echo "wine-harness: $*" >&2; }

# Registry settings of every prefix, as a .reg file for regedit.
kv_wine_registry_settings() {
    cat <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\DllOverrides]
"mscoree"=""
"mshtml"=""
"winemenubuilder.exe"="d"
"winedbg.exe"="d"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"ForegroundLockTimeout"=dword:00000000
EOF
}

# The template prefix is made once per machine and Wine version and copied for every session.
kv_wine_template() {
    local wine_version stamp tpl lock
    wine_version=$($(kv_wine_binary) --version 2>/dev/null | head -n 1)
    stamp="$wine_version / $(kv_wine_registry_settings | md5sum | cut -c1-12)"
    tpl="$KV_WINE_CACHE/template"
    mkdir -p "$KV_WINE_CACHE"
    lock="$KV_WINE_CACHE/template.lock"
    (
        flock 9
        if [ -f "$tpl/.kv-stamp" ] && [ "$(cat "$tpl/.kv-stamp")" = "$stamp" ]; then
            exit 0
        fi
        kv_log "preparing the template prefix ($wine_version)"
        rm -rf "$tpl" "$tpl.home"
        mkdir -p "$tpl.home"
        (
            kv_wine_base_env
            export WINEPREFIX="$tpl" HOME="$tpl.home" DISPLAY=
            # No display during wineboot: nothing needs one, and no window can pop up.
            timeout 180 $(kv_wine_binary) wineboot -i >/dev/null 2>&1 || true
            kv_wine_registry_settings >"$tpl.home/settings.reg"
            timeout 60 $(kv_wine_binary) regedit /S 'Z:'"${tpl//\//\\}.home\\settings.reg" >/dev/null 2>&1
            timeout 60 wineserver -w
        ) || { kv_log "wineboot failed"; exit 1; }
        [ -f "$tpl/system.reg" ] || { kv_log "the template prefix has no registry"; exit 1; }
        # A fresh prefix links Desktop, Documents ... to $HOME; a session gets real folders.
        local d
        for d in "$tpl"/drive_c/users/*/*; do
            if [ -L "$d" ]; then
                rm -f "$d" && mkdir -p "$d"
            fi
        done
        rm -rf "$tpl.home"
        echo "$stamp" >"$tpl/.kv-stamp"
    ) 9>"$lock"
}

# Starts an Xvfb on a free display number (the server picks it) and waits until it answers.
kv_xvfb_start() {
    local fifo_file="$KV_SESSION_DIR/xvfb.display" i
    : >"$fifo_file"
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$fifo_file" \
        >"$KV_SESSION_DIR/xvfb.log" 2>&1 &
    KV_XVFB_PID=$!
    for i in $(seq 1 100); do
        if grep -q '[0-9]' "$fifo_file" 2>/dev/null; then
            export DISPLAY=":$(tr -dc '0-9' <"$fifo_file")"
            return 0
        fi
        kill -0 "$KV_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    kv_log "Xvfb did not start: $(tail -n 3 "$KV_SESSION_DIR/xvfb.log")"
    return 1
}

kv_wine_session_start() {
    local use_display=""
    if [ "${1:-}" = "--display" ]; then use_display=$2; fi
    kv_wine_template || return 1
    KV_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kv-wine.XXXXXX")
    export KV_SESSION_DIR
    mkdir -p "$KV_SESSION_DIR/home"
    cp -a "$KV_WINE_CACHE/template" "$KV_SESSION_DIR/prefix" || return 1
    kv_wine_base_env
    export WINEPREFIX="$KV_SESSION_DIR/prefix" HOME="$KV_SESSION_DIR/home"
    # A null sound device: a working mixer, waveOut and PlaySound without any hardware.
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
    KV_XVFB_PID=""
    if [ -n "$use_display" ]; then
        export DISPLAY="$use_display"
    else
        kv_xvfb_start || { kv_wine_session_stop; return 1; }
    fi
    # Keep the session's server up between programs: a start then costs milliseconds.
    wineserver -p >/dev/null 2>&1 || true
    return 0
}

kv_wine_screenshot() {
    [ -n "${DISPLAY:-}" ] || return 1
    mkdir -p "$(dirname "$1")"
    if command -v import >/dev/null 2>&1; then
        import -window root -display "$DISPLAY" "$1" >/dev/null 2>&1 && return 0
    fi
    xwd -root -display "$DISPLAY" -silent >"$1.xwd" 2>/dev/null
}

# kv_wine_exec TIMEOUT program args... — a program path in the Unix file system is run as is
# (Wine maps it to Z:); the exit code is the program's, 124 on a time-out.
kv_wine_exec() {
    local limit=$1
    shift
    timeout --kill-after=5 "$limit" "$(kv_wine_binary)" "$@"
}

kv_wine_session_stop() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1 || true
        timeout 20 wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "${KV_XVFB_PID:-}" ]; then
        kill "$KV_XVFB_PID" 2>/dev/null || true
        wait "$KV_XVFB_PID" 2>/dev/null || true
        KV_XVFB_PID=""
    fi
    if [ -n "${KV_SESSION_DIR:-}" ] && [ -d "$KV_SESSION_DIR" ] && [ -z "${KV_KEEP_SESSION:-}" ]; then
        rm -rf "$KV_SESSION_DIR"
    fi
}
