# Installs what the build, the tests and the run command need, when it is missing (Debian 12).
# Safe to run again: packages already there are left alone.

KV_PACKAGES=(
    cmake ninja-build make g++ clang libclang-rt-14-dev llvm python3 git procps
    libgtest-dev libgmock-dev googletest libbenchmark-dev libsqlite3-dev sqlite3
    mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 xvfb x11-utils x11-xserver-utils xdotool imagemagick
)

kv_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

kv_ensure_packages() {
    local missing=() p
    for p in "${KV_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    kv_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
    kv_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        >/dev/null || return 1
}
