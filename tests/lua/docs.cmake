# The worked examples of docs/scripts/*.md, run as written.
shell_output_test(lua_docs_examples
    bash ${CMAKE_CURRENT_SOURCE_DIR}/docs_run.sh ${SHELL_RUN_DIR}/shell ${SHELL_RUN_DIR}/gameserver
    ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/lua-tests/docs)
set_tests_properties(lua_docs_examples PROPERTIES
    LABELS "integration;lua" TIMEOUT 60
    PASS_REGULAR_EXPRESSION "TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ")
