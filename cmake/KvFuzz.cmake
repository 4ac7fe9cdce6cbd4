# libFuzzer targets of the native tree (clang), each run by CTest for a bounded time.
#
# kv_add_fuzzer(NAME n SOURCES src... [LIBS lib...] [CORPUS dir] [SECONDS s])
#   Builds fuzzer `n` with -fsanitize=fuzzer (address and undefined come from the tree's own options) and
#   registers a test of the same name (label "fuzz"): it copies the seed corpus to a scratch folder in the build
#   tree, runs the fuzzer on it for `s` seconds (default 60) and fails on any report (crash, sanitizer
#   error, leak, time-out, memory limit). Crash inputs are left in the scratch folder.
#   Our static libraries among LIBS (and what they link) are compiled with coverage instrumentation, so
#   that the fuzzer is guided by the code under test and not only by its own entry function.
#
# This file is also the runner: CTest calls it in script mode with -DFUZZER=... -DSEED=... -DWORK=...

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED FUZZER)
    file(REMOVE_RECURSE ${WORK})
    file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
    if(SEED AND IS_DIRECTORY ${SEED})
        file(GLOB seeds LIST_DIRECTORIES false ${SEED}/*)
        if(seeds)
            file(COPY ${seeds} DESTINATION ${WORK}/corpus)
        endif()
    endif()
    execute_process(
        COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
                -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    file(WRITE ${WORK}/fuzz.log "${output}")
    string(FIND "${output}" "runtime error:" ubsan)
    string(FIND "${output}" "==ERROR:" asan)
    if(NOT result EQUAL 0 OR NOT ubsan EQUAL -1 OR NOT asan EQUAL -1)
        message("${output}")
        message(FATAL_ERROR "The fuzzer reported a fault (exit ${result}); inputs are in ${WORK}/artifacts")
    endif()
    string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" runs "${output}")
    message(STATUS "${FUZZER}: ${runs}")
    return()
endif()

set(KV_FUZZ_RUNNER ${CMAKE_CURRENT_LIST_FILE})

# Adds coverage instrumentation to `target` and the project's static libraries it links, once each.
function(kv_fuzz_instrument target)
    if(NOT TARGET ${target})
        return()
    endif()
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(aliased)
        set(target ${aliased})
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type STREQUAL "STATIC_LIBRARY")
        return()
    endif()
    get_target_property(done ${target} KV_FUZZ_INSTRUMENTED)
    if(done)
        return()
    endif()
    set_property(TARGET ${target} PROPERTY KV_FUZZ_INSTRUMENTED ON)
    set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
    get_target_property(deps ${target} LINK_LIBRARIES)
    if(deps)
        foreach(dep ${deps})
            if(NOT dep MATCHES "^\\$<" AND TARGET ${dep})
                kv_fuzz_instrument(${dep})
            endif()
        endforeach()
    endif()
endfunction()

function(kv_add_fuzzer)
    cmake_parse_arguments(F "" "NAME;CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT F_NAME OR NOT F_SOURCES)
        message(FATAL_ERROR "kv_add_fuzzer needs NAME and SOURCES")
    endif()
    if(NOT F_SECONDS)
        set(F_SECONDS 60)
    endif()
    if(F_CORPUS AND NOT IS_ABSOLUTE ${F_CORPUS})
        set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
    endif()

    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE kv_warnings ${F_LIBS})
    foreach(lib ${F_LIBS})
        kv_fuzz_instrument(${lib})
    endforeach()

    set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-run)
    add_test(NAME ${F_NAME}
        COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${F_NAME}> -DSEED=${F_CORPUS} -DWORK=${work}
                -DSECONDS=${F_SECONDS} -P ${KV_FUZZ_RUNNER})
    math(EXPR limit "${F_SECONDS} + 120")
    set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
