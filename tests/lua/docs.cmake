# The worked examples of docs/scripts/*.md, run as written.
add_test(NAME lua_docs_examples
    COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
            bash ${CMAKE_CURRENT_SOURCE_DIR}/docs_run.sh $<TARGET_FILE:shell> $<TARGET_FILE:gameserver>
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/lua-tests/docs)
set_tests_properties(lua_docs_examples PROPERTIES
    LABELS "integration;lua" TIMEOUT 60
    PASS_REGULAR_EXPRESSION "TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ")
