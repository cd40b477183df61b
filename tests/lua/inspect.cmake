# The scene inspector from both sides: control lines (@dump, @set) and UITest.Dump / UITest.Set.
shell_output_test(lua_inspect
    bash ${CMAKE_CURRENT_SOURCE_DIR}/control_run.sh ${SHELL_RUN_DIR}/shell
    ${CMAKE_CURRENT_SOURCE_DIR}/inspect ${CMAKE_BINARY_DIR}/lua-tests/inspect
    ${CMAKE_CURRENT_SOURCE_DIR}/inspect/control.txt 600)
set_tests_properties(lua_inspect PROPERTIES
    LABELS "integration;lua" TIMEOUT 60
    PASS_REGULAR_EXPRESSION "TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ;W control")
