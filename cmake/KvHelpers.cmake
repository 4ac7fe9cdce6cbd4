# Shared build settings and helpers for both build trees.

# Warnings are errors in every target of ours.
add_library(kv_warnings INTERFACE)
target_compile_options(kv_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic -Werror)

# kv_ship(target): the target is part of the program folder (dist/).
# In the Windows tree the shipped file is stripped of its debug information after every link; the
# debug information goes to ${KV_SYMBOLS_DIR}/<file name>.debug, which the shipped file names in its
# .gnu_debuglink section (a debugger finds it with "set debug-file-directory" or "symbol-file").
function(kv_ship target)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${KV_DIST_DIR}
        LIBRARY_OUTPUT_DIRECTORY ${KV_DIST_DIR}
        PREFIX "")
    foreach(cfg Debug Release RelWithDebInfo MinSizeRel)
        string(TOUPPER ${cfg} CFG)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY_${CFG} ${KV_DIST_DIR})
    endforeach()
    if(WIN32)
        set(debug_file ${KV_SYMBOLS_DIR}/$<TARGET_FILE_NAME:${target}>.debug)
        # --strip-unneeded drops the debug sections and the COFF symbol table; a PE file's exports
        # (also those by ordinal only), imports and base relocations are sections of the image and stay.
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_SYMBOLS_DIR}
            COMMAND ${KV_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
            COMMAND ${KV_STRIP} --strip-unneeded $<TARGET_FILE:${target}>
            COMMAND ${KV_OBJCOPY} --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
            COMMENT "Stripping $<TARGET_FILE_NAME:${target}> (debug information in ${debug_file})"
            VERBATIM)
    endif()
endfunction()

# kv_add_test(NAME name COMMAND target args... [TIMEOUT s] [LABELS l...])
# In the Windows tree the command runs under Wine through the emulator set by the toolchain file.
# Every test gets its own output folder (KV_TEST_OUT) for logs and the screenshot of a failure.
function(kv_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(out ${CMAKE_BINARY_DIR}/test-output/${T_NAME})
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "KV_TEST_OUT=${out};KV_TEST_TIMEOUT=${T_TIMEOUT};KV_DIST_DIR=${KV_DIST_DIR}")
endfunction()
