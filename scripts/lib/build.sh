# Configures and builds the two trees. Source after deps.sh.
KV_REPO_DIR=${KV_REPO_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
KV_JOBS=${KV_JOBS:-$(nproc)}

kv_build_native() {
    cmake -S "$KV_REPO_DIR" -B "$KV_REPO_DIR/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
        cmake --build "$KV_REPO_DIR/build/native" -j "$KV_JOBS"
}

kv_build_windows() {
    cmake -S "$KV_REPO_DIR" -B "$KV_REPO_DIR/build/win" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$KV_REPO_DIR/cmake/mingw-w64-x86_64.cmake" >/dev/null &&
        cmake --build "$KV_REPO_DIR/build/win" -j "$KV_JOBS"
}
