# Windows tree: mingw-w64, ANSI entry points, the C++ runtime linked statically.
add_compile_definitions(WINVER=0x0A00 _WIN32_WINNT=0x0A00 NOMINMAX STRICT)
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -static -static-libgcc -static-libstdc++")
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -O coff")

# The binutils that strip the shipped files (kv_ship), and where their debug information goes.
find_program(KV_OBJCOPY ${KV_MINGW_PREFIX}-objcopy REQUIRED)
find_program(KV_STRIP ${KV_MINGW_PREFIX}-strip REQUIRED)
set(KV_SYMBOLS_DIR ${CMAKE_BINARY_DIR}/symbols CACHE PATH "Folder that receives the debug information of the shipped files")

# GoogleTest built from Debian's sources with the cross compiler.
set(KV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${KV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Its own build already defines the GTest:: aliases.
