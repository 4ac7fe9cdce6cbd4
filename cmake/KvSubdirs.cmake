# kv_add_subdirs(name...): adds each listed folder that has a CMakeLists.txt, so that a subsystem's
# test folder joins the shared test binaries as soon as it exists.
function(kv_add_subdirs)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
