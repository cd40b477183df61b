# A server that sends faster than the scripts handle: net_flood_run.sh starts a bursting and a
# flooding gameserver on free loopback ports and runs the shell with the scripts of net_flood/.
shell_output_test(lua_net_flood
    bash ${CMAKE_CURRENT_SOURCE_DIR}/net_flood_run.sh ${SHELL_RUN_DIR}/shell
    ${SHELL_RUN_DIR}/gameserver ${CMAKE_CURRENT_SOURCE_DIR}/net_flood
    ${CMAKE_BINARY_DIR}/lua-tests/net_flood)
set_tests_properties(lua_net_flood PROPERTIES
    LABELS "integration;lua" TIMEOUT 120
    PASS_REGULAR_EXPRESSION "TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ")
