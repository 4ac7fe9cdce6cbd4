# Native tree: the portable core, its tests and fuzzers, under AddressSanitizer and UBSan.
option(KV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
if(KV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

set(KV_FUZZ OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(KV_FUZZ ON)
endif()
