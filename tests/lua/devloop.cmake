# Editing without packing: loose content in debug mode, and --watch restarting the scripts.
shell_output_test(lua_devloop
    bash ${CMAKE_CURRENT_SOURCE_DIR}/devloop_run.sh ${SHELL_RUN_DIR}/shell
    ${CMAKE_CURRENT_SOURCE_DIR}/devloop ${CMAKE_SOURCE_DIR}/demo/content ${CMAKE_BINARY_DIR}/lua-tests/devloop)
set_tests_properties(lua_devloop PROPERTIES LABELS "integration;lua" TIMEOUT 90
    PASS_REGULAR_EXPRESSION "TEST PASSED" FAIL_REGULAR_EXPRESSION "TEST FAILED")
