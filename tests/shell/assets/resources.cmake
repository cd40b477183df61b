shell_test(shell_resources_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resource_texture_test.cpp
    DEPS shell_resources deps::stb)
