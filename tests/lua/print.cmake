# Lua print goes through the log and survives the process being killed.
shell_output_test(lua_print_kill
    bash ${CMAKE_CURRENT_SOURCE_DIR}/print_run.sh ${SHELL_RUN_DIR}/shell
    ${CMAKE_CURRENT_SOURCE_DIR}/print ${CMAKE_BINARY_DIR}/lua-tests/print)
set_tests_properties(lua_print_kill PROPERTIES LABELS "integration;lua" TIMEOUT 60
    PASS_REGULAR_EXPRESSION "TEST PASSED" FAIL_REGULAR_EXPRESSION "TEST FAILED")
