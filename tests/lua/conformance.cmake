# The script surface's conformance (conformance/Surface.lua), against a mirroring gameserver.
shell_output_test(lua_conformance
    bash ${CMAKE_CURRENT_SOURCE_DIR}/net_run.sh ${SHELL_RUN_DIR}/shell ${SHELL_RUN_DIR}/gameserver
    ${CMAKE_CURRENT_SOURCE_DIR}/conformance ${CMAKE_BINARY_DIR}/lua-tests/conformance)
set_tests_properties(lua_conformance PROPERTIES
    LABELS "integration;lua" TIMEOUT 60
    PASS_REGULAR_EXPRESSION "TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ")
