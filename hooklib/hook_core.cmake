# The portable part of the hook library (decisions, hotkey table, dead-key tables): built into
# kvhook21.dll and, in both trees, into the unit tests.
if(NOT TARGET kv_hook_core)
    add_library(kv_hook_core STATIC
        ${CMAKE_CURRENT_LIST_DIR}/hook_decision.cpp
        ${CMAKE_CURRENT_LIST_DIR}/modifier_views.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dead_key_table.cpp
    )
    target_include_directories(kv_hook_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(kv_hook_core PRIVATE kv_warnings)
endif()
