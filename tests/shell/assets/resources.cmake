shell_test(shell_resources_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resource_texture_test.cpp
    DEPS shell_resources deps::stb)
# The script-facing surface, bound into a bare Lua state.
if(EXISTS ${CMAKE_SOURCE_DIR}/engine/lua/CMakeLists.txt)
    shell_test(shell_resources_bind_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_bind_test.cpp
                ${CMAKE_SOURCE_DIR}/shell/script/bind/ResourcesBind.cpp
        DEPS shell_resources engine_lua)
endif()
