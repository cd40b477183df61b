shell_test(shell_config_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_test.cpp DEPS shell_config)
