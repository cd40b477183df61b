# The link from the scripts' side: net_run.sh starts gameserver on a free loopback port, runs
# the shell with the scripts of net/ against it and stops the server.
shell_output_test(lua_net
    bash ${CMAKE_CURRENT_SOURCE_DIR}/net_run.sh ${SHELL_RUN_DIR}/shell ${SHELL_RUN_DIR}/gameserver
    ${CMAKE_CURRENT_SOURCE_DIR}/net ${CMAKE_BINARY_DIR}/lua-tests/net)
set_tests_properties(lua_net PROPERTIES
    LABELS "integration;lua" TIMEOUT 60
    PASS_REGULAR_EXPRESSION "TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ")
