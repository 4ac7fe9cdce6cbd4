# Native tree: the portable core, its tests and fuzzers, under AddressSanitizer and UBSan.
option(KV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
if(KV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# libFuzzer targets (clang). Their coverage instrumentation reaches our static libraries, which the
# tests and benchmarks of the tree link as well; only the sanitizers' runtime gives those programs the
# coverage callbacks, so the fuzzers are built only together with the sanitizers. A tree for
# measuring speed turns both off.
set(kv_fuzz_default OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND KV_SANITIZE)
    set(kv_fuzz_default ON)
endif()
option(KV_FUZZ "Build the libFuzzer targets (needs clang and KV_SANITIZE)" ${kv_fuzz_default})
if(KV_FUZZ AND NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND KV_SANITIZE))
    message(FATAL_ERROR "KV_FUZZ needs clang and KV_SANITIZE")
endif()
