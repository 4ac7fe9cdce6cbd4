# libFuzzer targets of the native tree (clang), each run by CTest for a bounded time.
#
# kv_add_fuzzer(NAME n SOURCES src... [LIBS lib...] [CORPUS dir] [SECONDS s])
#   Builds fuzzer `n` with -fsanitize=fuzzer (address and undefined come from the tree's own options) and
#   records a bounded run of it (label "fuzz"): it copies the seed corpus to a scratch folder in the build
#   tree, runs the fuzzer on it and fails on any report (crash, sanitizer error, leak, time-out, memory
#   limit). Crash inputs are left in the scratch folder.
#   Our static libraries among LIBS (and what they link) are compiled with coverage instrumentation, so
#   that the fuzzer is guided by the code under test and not only by its own entry function.
#   `s` (default 60) is the fuzzer's weight: all runs together get KV_FUZZ_BUDGET seconds (about three
#   minutes), shared in proportion to the weights, so that CI takes no longer as fuzzers are added.
#   scripts/fuzz.sh runs any of them for as long as asked.
#
# kv_add_fuzz_runs(): registers the runs with their shares once every fuzzer is known (tests/fuzz).
#
# This file is also the runner: CTest calls it in script mode with -DFUZZER=... -DSEED=... -DWORK=...
# -DSECONDS=...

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

set(KV_FUZZ_BUDGET 180 CACHE STRING "Seconds of fuzzing that the fuzz tests of the native tree share")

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

    set_target_properties(${F_NAME} PROPERTIES
        KV_FUZZ_WEIGHT ${F_SECONDS}
        KV_FUZZ_CORPUS "${F_CORPUS}"
        KV_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-run)
    set_property(GLOBAL APPEND PROPERTY KV_FUZZERS ${F_NAME})
endfunction()

function(kv_add_fuzz_runs)
    get_property(fuzzers GLOBAL PROPERTY KV_FUZZERS)
    set(total 0)
    foreach(fuzzer ${fuzzers})
        get_target_property(weight ${fuzzer} KV_FUZZ_WEIGHT)
        math(EXPR total "${total} + ${weight}")
    endforeach()
    set(manifest "")
    foreach(fuzzer ${fuzzers})
        get_target_property(weight ${fuzzer} KV_FUZZ_WEIGHT)
        get_target_property(corpus ${fuzzer} KV_FUZZ_CORPUS)
        get_target_property(work ${fuzzer} KV_FUZZ_WORK)
        # Each run gets its share, and never less than a few seconds.
        math(EXPR seconds "${KV_FUZZ_BUDGET} * ${weight} / ${total}")
        if(seconds LESS 5)
            set(seconds 5)
        endif()
        add_test(NAME ${fuzzer}
            COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${fuzzer}> -DSEED=${corpus} -DWORK=${work}
                    -DSECONDS=${seconds} -P ${KV_FUZZ_RUNNER})
        math(EXPR limit "${seconds} + 120")
        set_tests_properties(${fuzzer} PROPERTIES LABELS fuzz TIMEOUT ${limit} COST ${seconds})
        string(APPEND manifest "${fuzzer}\t$<TARGET_FILE:${fuzzer}>\t${corpus}\t${work}\n")
    endforeach()
    # What scripts/fuzz.sh runs: name, program, seed corpus and scratch folder of each fuzzer.
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.tsv CONTENT "${manifest}")
    list(LENGTH fuzzers count)
    message(STATUS "Fuzz runs: ${count} fuzzers share ${KV_FUZZ_BUDGET} s")
endfunction()
