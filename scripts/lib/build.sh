# Configures and builds the two trees. Source after deps.sh.
# KV_NATIVE_DIR, KV_WIN_DIR: the build trees (default build/native and build/win).
# KV_DIST_DIR: the program folder the Windows tree writes (default dist/ for build/win; a new tree
# elsewhere gets <tree>/dist, so that it never writes into another tree's program folder).
KV_REPO_DIR=${KV_REPO_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
KV_JOBS=${KV_JOBS:-$(nproc)}
KV_NATIVE_DIR=${KV_NATIVE_DIR:-$KV_REPO_DIR/build/native}
KV_WIN_DIR=${KV_WIN_DIR:-$KV_REPO_DIR/build/win}

kv_configure_native() {
    cmake -S "$KV_REPO_DIR" -B "$KV_NATIVE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
}

kv_build_native() {
    kv_configure_native && cmake --build "$KV_NATIVE_DIR" -j "$KV_JOBS"
}

kv_build_windows() {
    local dist=()
    if [ -n "${KV_DIST_DIR:-}" ]; then
        dist=(-DKV_DIST_DIR="$KV_DIST_DIR")
    elif [ "$KV_WIN_DIR" != "$KV_REPO_DIR/build/win" ] && [ ! -f "$KV_WIN_DIR/CMakeCache.txt" ]; then
        dist=(-DKV_DIST_DIR="$KV_WIN_DIR/dist")
    fi
    cmake -S "$KV_REPO_DIR" -B "$KV_WIN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$KV_REPO_DIR/cmake/mingw-w64-x86_64.cmake" "${dist[@]}" >/dev/null &&
        cmake --build "$KV_WIN_DIR" -j "$KV_JOBS"
}
